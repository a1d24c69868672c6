#!/usr/bin/env bash
# Installs what is missing, builds with warnings as errors, and runs every test:
# the unit and simulator tests, the real game end to end under Xvfb, the whole
# suite again under AddressSanitizer and UndefinedBehaviorSanitizer, short fuzz
# runs and a short soak. Fails first on a file not formatted by .clang-format
# and on an #include that points to a layer above its own.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh test
jobs=$(nproc)

echo "== format"
scripts/check-format.sh
echo "== layers"
scripts/check-layers.sh

echo "== build"
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVEXALOID_WERROR=ON >/dev/null
cmake --build build -j"$jobs"
echo "== tests"
(cd build && ctest --output-on-failure -j"$jobs")

echo "== tests under AddressSanitizer and UndefinedBehaviorSanitizer"
# One clang build serves the sanitized tests, the fuzz targets and the soak.
CC=clang CXX=clang++ cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=Debug -DVEXALOID_WERROR=ON \
  -DVEXALOID_SANITIZE=ON -DVEXALOID_FUZZ=ON -DVEXALOID_GAME=OFF >/dev/null
cmake --build build-asan -j"$jobs"
# The hall's load tests (real servers, 200 child verifications each) run in the
# normal build above; under the sanitizers they would only add minutes.
(cd build-asan && ctest --output-on-failure -j"$jobs" -LE "e2e|web" -E "LoadTest\.")

echo "== short fuzz runs"
FUZZ_BUILD=build-asan scripts/fuzz.sh 10
if [ -x scripts/soak.sh ]; then
  echo "== short soak"
  scripts/soak.sh 50000
fi
echo "== all tests passed"
