#!/usr/bin/env bash
# The output's scale changing under the running game: weston nested in its own
# Xvfb with two outputs side by side, X1 at scale 1 (1280x1080 physical pixels)
# and X2 at scale 2 (1600x1080 physical, 800x540 logical). The game starts
# windowed on X1; the compositor's own move (Super and a drag, as a user moves
# a window) takes it onto X2 and back. On each output its picture must fill
# the window whole and sharp at that output's scale: 480x480 physical pixels of
# playfield on X1, 960x960 on X2, with no restart.
#   tests/wayland/scalemove.sh BUILD_DIR
# Screenshots go to BUILD_DIR/scalemove-shots/. Exit 77 (skipped) without the
# game, weston or another tool.
set -uo pipefail
build=$(cd "${1:?usage: scalemove.sh BUILD_DIR}" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
source "$here/../lib/rig.sh"
rig_needgame "$build"
rig_need weston Xvfb xdotool xwininfo import convert python3 timeout
rig_begin scalemove "$build"
rig_checker="$here/wlcheck.py"

rig_xvfb 2880x1080
rig_westonini
cat >>"$work/weston.ini" <<'INI'
[output]
name=X1
mode=1280x1080
scale=1
[output]
name=X2
mode=800x540
scale=2
INI
rig_weston --output-count=2
# weston's X11 backend opens every output's window at (0, 0): X2 goes beside X1,
# where weston's layout has it (logical x 1280 on).
findx2() {
  x2=$(xwininfo -root -tree | awk '/"Weston Compositor - X2"/ {print $1; exit}') && [ -n "$x2" ]
}
waituntil 10 findx2 || skip "weston made no second output"
xdotool windowmove "$x2" 1280 0
waituntil 10 eval '[ "$(xwininfo -id "$x2" | sed -n "s/.*Absolute upper-left X: *//p")" = 1280 ]' ||
  skip "the second output's window did not move"

rundir="$work/run"
mkdir -p "$rundir/data"
cp "$build/vexaloid" "$rundir/"
cp "$build"/data/*.wav "$rundir/data/"
xdotool mousemove 640 540
# shellcheck disable=SC2046
rig_start "$rundir" "$rundir/output.log" env $(rig_wlenv) SDL_AUDIODRIVER=dummy VEXALOID_WINDOWED=1 \
  ./vexaloid

# The playfield's box on the screen: $px $py $pw $ph.
locate() {
  shot where
  read -r px py pw ph < <(check where locate)
}
# Super and a drag from screen point (X0, Y0) to (X1, Y1) in small steps:
# weston's move binding, with the pointer kept on one output's window.
drag() {
  local x0=$1 y0=$2 x1=$3 y1=$4 i
  xdotool mousemove "$x0" "$y0"
  sleep 0.2
  xdotool keydown super
  xdotool mousedown 1
  for i in 1 2 3 4 5 6 7 8; do
    xdotool mousemove $((x0 + (x1 - x0) * i / 8)) $((y0 + (y1 - y0) * i / 8))
    sleep 0.1
  done
  xdotool mouseup 1
  xdotool keyup super
  sleep 0.5
}

# On X1: the picture at 1x, whole on X1.
if waitfor 20 x1-start windowed 1 0 1280; then
  locate
  # The window's left edge (the side bar, 80 picture pixels) to logical x 1276,
  # its top to y 40: a 4-point strip stays on X1, the rest is on X2. On X1 a
  # physical pixel is a logical one.
  left=$((px - 80))
  drag $((left + 2)) $((py + 240)) 1278 $((40 + 240))
  # Then on X2 (a physical pixel is half a logical one) 40 points further right:
  # the window is on X2 alone, at logical x 1316, physical 72 of X2's window.
  drag 1300 400 1380 400
  waitfor 10 x2-moved windowed 2 1280 2880
  # Back: on X2, from the window's right part to X2's left edge, 659 points to
  # the left (the window then still reaches 17 points into X2); then on X1 100
  # points further left, onto X1 alone.
  drag 2600 400 1282 400
  drag 700 300 600 300
  waitfor 10 x1-back windowed 1 0 1280
fi
# weston gives the keyboard to the window a click lands on (moving it with
# Super does not), so a click on its picture first: it starts a game, and
# Escape ends that as it would the title.
xdotool mousemove 600 300 click 1
sleep 0.5
xdotool key Escape
if waitexit 10; then
  [ "$exitstatus" = 0 ] && pass "Escape, exit status 0" || fail "Escape, exit status $exitstatus"
fi
grep -v "no audio device" "$rundir/output.log" | sed 's/^/  game: /'
rig_end "scale change"
