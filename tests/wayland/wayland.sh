#!/usr/bin/env bash
# The real game on a real Wayland compositor: weston nested in its own virtual X
# server (1920x1080), its seat fed by that server's input so xdotool drives it,
# the game started with WAYLAND_DISPLAY set and no DISPLAY. At output scale 1
# and 2: the full-screen and windowed pictures (sharp, whole, centred), the ship
# following the mouse's relative motion, its spot after the pause, the clamp at
# the ship's box without a dead zone, and Escape.
#   tests/wayland/wayland.sh BUILD_DIR [SCALE...]
# Screenshots are kept in BUILD_DIR/wayland-shots/. Exit 77 (skipped) when the
# game was not built or weston or another tool is missing.
set -uo pipefail
build=$(cd "${1:?usage: wayland.sh BUILD_DIR [SCALE...]}" && pwd)
shift
scales=("$@")
[ ${#scales[@]} -eq 0 ] && scales=(1 2)
here=$(cd "$(dirname "$0")" && pwd)
source "$here/../lib/rig.sh"
rig_needgame "$build"
rig_need weston Xvfb xdotool import convert python3 timeout
rig_begin wayland "$build"

# A 1920x1080 virtual screen and weston on all of it at SCALE: weston sizes its
# X window in logical units times the scale, so the output is 1920/SCALE x
# 1080/SCALE logical, 1920x1080 physical pixels.
startcompositor() {
  rig_xvfb 1920x1080
  rig_weston --width=$((1920 / $1)) --height=$((1080 / $1)) --scale="$1"
}

rundir="$work/run"
mkdir -p "$rundir/data"
cp "$build/vexaloid" "$rundir/"
cp "$build"/data/*.wav "$rundir/data/"
startgame() {
  # shellcheck disable=SC2046
  rig_start "$rundir" "$rundir/output.log" env $(rig_wlenv) SDL_AUDIODRIVER=dummy "$@" ./vexaloid
}
escape() {
  xdotool key Escape
  if waitexit 30; then
    [ "$exitstatus" = 0 ] && pass "$1: Escape, exit status 0" || fail "$1: Escape, exit status $exitstatus"
  fi
}
wl() { rig_checker="$here/wlcheck.py" waitfor "$@"; }
e2e() { waitfor "$@"; }
# Relative mouse motion by DX, DY physical pixels of the screen.
move() { xdotool mousemove_relative -- "$1" "$2"; }
# Whether "** Paused **" shows: white pixels where it stands (the picture is at
# 2x, at (320, 60), at both scales).
pauseshown() {
  local white
  white=$(import -window root -crop 240x32+840+420 -depth 8 ppm:- |
    convert ppm:- -fx "r>0.8&&g>0.8&&b>0.8" -format "%[fx:round(mean*w*h)]" info:)
  [ "${white:-0}" -gt 100 ]
}
# Waits up to 20 s for the pause to show (yes) or to end (no); status 1 if not.
waitpause() {
  if [ "$1" = yes ]; then waituntil 20 pauseshown; else waituntil 20 eval '! pauseshown'; fi
}
# Whether the windowed picture, wherever weston put it, shows SIGNATURE
# (shotcheck.py's): it is cut out around the playfield and checked alone.
windowshows() {
  local px py pw ph k
  shot window
  read -r px py pw ph < <(python3 "$here/wlcheck.py" "$work/window.ppm" locate) || return 1
  k=$((pw / 480))
  [ "$k" -ge 1 ] || return 1
  convert "$work/window.ppm" -crop "$((640 * k))x$((480 * k))+$((px - 80 * k))+$py" +repage \
    "$work/picture.ppm" && check picture "$1" >/dev/null
}
# Space, then the pause must begin: status 1 if it did not (the pause needs the
# ship in play, so a bee may have hit it).
pause() {
  xdotool key space
  waitpause yes
}
# Space, then the pause must end.
unpause() {
  xdotool key space
  waitpause no || fail "the pause did not end"
}
# Moves the mouse by DX, DY, lets the game draw a few frames, and pauses it: the
# ship must stand at (X, Y) on the pause's frozen picture. Then play goes on.
# The bees wait while the pictures are checked. Status 1 when the pause did not
# begin. (Waiting for a live screenshot of the ship at its spot instead left the
# bees seconds of play on a busy machine, enough to hit the ship.)
step() {
  local name=$1 dx=$2 dy=$3 ex=$4 ey=$5
  move "$dx" "$dy"
  sleep 0.3
  pause || return 1
  wl 1 "$name" ship "$ex" "$ey"
  unpause
}
# From the title: a left click starts a game (clicked again should the title
# still show). Play begins after the get-ready banner (4.5 s), with the ship and
# pointer reset to (320, 400); until then small motions leave the ship where it
# is. $x is where the first motion that moved it put it.
startplay() {
  local i
  for i in $(seq 5); do
    xdotool click 1
    waituntil 10 eval '! { shot started && check started title >/dev/null; }' && break
  done
  # Probed for a minute: the banner's 4.5 s are frames, slower on a busy machine.
  x=320 step=20
  local end=$((SECONDS + 60))
  while [ $SECONDS -lt $end ]; do
    move "$step" 0
    sleep 0.3
    shot probe
    if rig_checker="$here/wlcheck.py" check probe ship $((320 + step / 2)) 400 >/dev/null; then
      x=$((320 + step / 2))
      pass "scale $scale: play began; $step physical pixels of motion moved the ship to ($x, 400)"
      return 0
    fi
    step=$((-step))
  done
  keep probe
  fail "scale $scale: the ship never followed the mouse"
  return 1
}
# The pointer's checks in play; status 1 when a pause did not begin.
playsteps() {
  # Motion during the pause moves nothing: after it the ship is at its spot.
  # (The motion reaches the game before the Space that ends the pause.)
  pause || return 1
  move 300 0
  unpause
  step "s$scale-after-pause" 0 0 "$x" 400 || return 1
  # It moves on from there without a jump; the picture is at 2x, so 200
  # physical pixels of motion are 100 picture pixels.
  step "s$scale-on-from-spot" -200 0 $((x - 100)) 400 || return 1
  # Far past the box's bottom left corner (95, 460), then back: the ship
  # comes back at once, with no dead zone.
  step "s$scale-corner" -600 400 95 460 || return 1
  step "s$scale-off-corner" 100 -40 145 440
}

for scale in "${scales[@]}"; do
  echo "== output scale $scale: full screen"
  startcompositor "$scale"
  startgame
  # The picture at 2x on 1920x1080 physical pixels at any scale, centred, black around it.
  wl 60 "s$scale-full-splash" fullscreen 2 480 60
  xdotool click 1
  e2e 60 "s$scale-full-title" title
  # The game seeds its bees from the clock: should one hit the ship so that a
  # pause cannot begin, F1 goes back to the title and a new game starts.
  for attempt in 1 2 3; do
    startplay || break
    playsteps && break
    echo "attempt $attempt: the pause did not begin (the ship was hit?): again from the title"
    [ "$attempt" = 3 ] && fail "scale $scale: the pause did not begin in three games"
    xdotool keydown F1
    sleep 0.3
    xdotool keyup F1
    e2e 60 "s$scale-title-$attempt" title || break
  done
  escape "scale $scale full screen"

  echo "== output scale $scale: windowed"
  startgame VEXALOID_WINDOWED=1
  wl 60 "s$scale-window-splash" windowed 2
  # weston's pointer starts at its output's corner, off the window, and follows
  # the X pointer's motion: swept from the corner onto the window's middle, so
  # the click lands on the window and gives it the keyboard.
  xdotool mousemove 0 0 sleep 0.2 mousemove 960 540
  xdotool click 1
  # Keys pressed during the splash are dropped as it ends: Escape waits for the title.
  if waituntil 30 windowshows title; then
    pass "scale $scale windowed: the click on the window showed the title"
  else
    keep window
    fail "scale $scale windowed: no title after the click"
  fi
  escape "scale $scale windowed"
  grep -v "no audio device" "$rundir/output.log" | sed 's/^/  game: /'
  rig_stopdisplay
done

rig_end Wayland
