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
for tool in Xvfb xdotool od; do
  command -v "$tool" >/dev/null || { echo "$tool is not installed" >&2; exit 1; }
done
[ -x "$build/vexaloid" ] || { echo "$build/vexaloid is not built" >&2; exit 1; }
work=$(mktemp -d /tmp/vexaloid-playstats-XXXXXX)
xvfb="" game=""
cleanup() {
  [ -n "$game" ] && kill -9 "$game" 2>/dev/null
  [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$work/display" 2>/dev/null &
xvfb=$!
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
export DISPLAY=":$(head -1 "$work/display")"
unset WAYLAND_DISPLAY SDL_VIDEODRIVER
export HOME="$work/home"
mkdir -p "$HOME" "$work/run/data"
cp "$build/vexaloid" "$work/run/"
cp "$build"/data/*.wav "$work/run/data/"

(cd "$work/run" && exec env VEXALOID_STATS=1 SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE=/dev/null \
  ./vexaloid --windowed >"$work/out.log" 2>&1) &
game=$!
window=$(timeout 20 xdotool search --sync --onlyvisible --name '^Vexaloid$' | head -1)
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
