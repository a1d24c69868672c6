#!/usr/bin/env bash
# The hall of fame on this machine in one command: installs what is missing,
# builds the server and the simulator that verifies for it, and starts it on
# http://127.0.0.1:8480/ with its SQLite file in ~/.local/share/vexaloid-hall/.
# Options go to the server (vexaloid-hall --help; docs/hall.md).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh hall
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j"$(nproc)" --target vexaloid-hall vexaloid-sim
exec build/vexaloid-hall "$@"
