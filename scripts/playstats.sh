#!/usr/bin/env bash
# Measures the real game through one recorded game with the sound mixed for
# real (SDL's disk audio driver, written to /dev/null): the splash clicked
# away, a game started, 22 s of tapping fire across the lower playfield, F1
# back to the title (the game's new best stored as it ends), Escape. Prints the
# game's VEXALOID_STATS line (frame rate, pacing, draw calls, heap allocations
# after the first second, the longest frame) and the best score stored. Not a
# test: a measurement; the goal is allocs_max=0. (F1's blank second is one
# frame by design: it is the max_ms of this run.)
#   scripts/playstats.sh [BUILD_DIR]     (default: build)
set -euo pipefail
build=$(cd "${1:-build}" && pwd)
source "$(dirname "$0")/../tests/lib/rig.sh"
rig_need Xvfb xdotool od
rig_needgame "$build"
rig_begin playstats
rig_xvfb 1024x768
export HOME="$work/home"
mkdir -p "$HOME" "$work/run/data"
cp "$build/vexaloid" "$work/run/"
cp "$build"/data/*.wav "$work/run/data/"

rig_start "$work/run" "$work/out.log" env VEXALOID_STATS=1 SDL_AUDIODRIVER=disk \
  SDL_DISKAUDIOFILE=/dev/null ./vexaloid --windowed
rig_window || { echo "no game window" >&2; exit 1; }
sleep 1
xdotool mousemove --window "$window" 320 240 click 1  # the splash away
sleep 1
xdotool click 1  # a game
sleep 2
end=$((SECONDS + 22))
i=0
while [ $SECONDS -lt $end ]; do
  xdotool mousemove --window "$window" $((120 + (i * 37) % 400)) $((380 + (i * 23) % 80)) click 1
  sleep 0.07
  i=$((i + 1))
done
xdotool key F1
sleep 2
xdotool key Escape
wait "$game" || true
game=""
grep '^stats:' "$work/out.log"
echo "best score stored: $(od -An -tu4 "$work/run/data/hiscore.dat" | tr -d ' ')"
ls "$work/run/data/replays"
