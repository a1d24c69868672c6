#!/usr/bin/env bash
# The ends the machine forces on the real game: the terminal closed (SIGHUP),
# the X server killed under it, its window killed by another client
# (xdotool windowkill), SIGTERM while the X server or the Wayland compositor is
# frozen (SIGSTOP) and does not answer, the compositor ended or crashed, also
# in the middle of the game's end, standard error a pipe nobody reads; and a
# broken OpenGL driver. Every end the game can notice stores the best score
# with status 0, whatever the display does, and a broken driver gives the
# game's one line and a non-zero exit.
#   tests/e2e/endings.sh BUILD_DIR
# Each run starts from a 2-byte record (0x10 0x27: 10000): finding it as the
# 4 bytes of 10000 afterwards shows the game's end stored it. The game is
# given 10 s to end (it promises 2; the time it took is shown). Exit 77
# (skipped) when the game was not built or Xvfb or xdotool is missing; the
# Wayland cases are skipped without weston.
set -uo pipefail
build=$(cd "${1:?usage: endings.sh BUILD_DIR}" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
source "$here/../lib/rig.sh"
rig_needgame "$build"
rig_need Xvfb xdotool import timeout od python3
[ -x "$build/vexaloid-sim" ] || skip "$build/vexaloid-sim is not built"
rig_begin endings "$build"
export HOME="$work/home"
mkdir -p "$HOME"

# A run folder with the sound set and the 2-byte record.
runfolder() {
  local dir="$work/$1"
  mkdir -p "$dir/data"
  cp "$build/vexaloid" "$dir/"
  cp "$build"/data/*.wav "$dir/data/"
  printf '\x10\x27' >"$dir/data/hiscore.dat"
  echo "$dir"
}
# Starts the game in a run folder, extra environment in "$@".
startgame() {
  local dir=$1
  shift
  rig_start "$dir" "$dir/output.log" env "$@" ./vexaloid --windowed
}
# Waits until the game shows its splash on X: its start-up has read the record.
waitwindow() {
  rig_window || { fail "$1: no game window"; return 1; }
  xdotool mousemove --window "$window" 320 240
  waitfor 60 "$2-splash" splash
}
# The same on weston: the game's window shows its picture whole.
waitwayland() {
  rig_checker="$here/../wayland/wlcheck.py" waitfor 60 "$1-shows" windowed 1
}
# Sends SIGNAL to the game and notes the moment, for checkend.
endgame() {
  sent=$EPOCHREALTIME
  kill -"$1" "$game"
}
# The case passed when the game ended with STATUS and stored the record.
checkend() {
  local name=$1 dir=$2 want=$3
  waitexit 10 || return
  local took
  took=$(rig_elapsed "$sent" "$endedat")
  local stored
  stored=$(od -An -t d4 "$dir/data/hiscore.dat" 2>/dev/null | tr -d ' ')
  if [ "$exitstatus" = "$want" ] && [ "$(stat -c %s "$dir/data/hiscore.dat")" = 4 ] &&
    [ "$stored" = 10000 ]; then
    pass "$name: status $exitstatus, the record stored (10000, 4 bytes), ended ${took}s after the signal"
  else
    fail "$name: status $exitstatus (want $want), hiscore.dat $(od -An -tx1 "$dir/data/hiscore.dat")"
    sed 's/^/  game: /' "$dir/output.log"
  fi
}

echo "== SIGHUP: the terminal that started the game closed"
rig_xvfb 1024x768
dir=$(runfolder hup)
startgame "$dir"
if waitwindow SIGHUP hup; then
  endgame HUP
  checkend SIGHUP "$dir" 0
fi

echo "== SIGTERM with the X server frozen, in a game being recorded"
# The game waits inside the X server's calls; its end stores the record and
# the replay of the game begun, which the simulator plays to the same end.
dir=$(runfolder xfrozen)
startgame "$dir"
if waitwindow "frozen X server" xfrozen; then
  xdotool click 1
  waitfor 60 xfrozen-title title && xdotool click 1
  # The game has begun (and its recording) once the title is gone.
  waituntil 60 eval '! { shot xfrozen-begun && check xfrozen-begun title >/dev/null; }' ||
    fail "frozen X server: the game did not begin"
  kill -STOP "$xvfb"
  endgame TERM
  checkend "frozen X server" "$dir" 0
  kill -CONT "$xvfb"
  replay=$(ls "$dir"/data/replays/*.vxr 2>/dev/null | head -1)
  if [ -z "$replay" ]; then
    fail "frozen X server: no replay kept ($(ls -A "$dir/data/replays" 2>&1 | tr '\n' ' '))"
  elif out=$("$build/vexaloid-sim" --dir "$dir" --replay "$replay" 2>&1); then
    pass "frozen X server: the replay kept plays to its end: $out"
  else
    fail "frozen X server: the replay kept: $out"
  fi
fi

echo "== the X server killed under the game"
dir=$(runfolder xkill)
startgame "$dir"
if waitwindow "X server killed" xkill; then
  sent=$EPOCHREALTIME
  rig_stopdisplay
  checkend "X server killed" "$dir" 0
  grep -qx "vexaloid: the connection to the display was lost" "$dir/output.log" &&
    pass "X server killed: the game says so in one line" ||
    fail "X server killed: no line about the lost display: $(cat "$dir/output.log")"
fi
rig_stopdisplay

echo "== the window killed by another client (xdotool windowkill)"
rig_xvfb 1024x768
dir=$(runfolder windowkill)
startgame "$dir"
if waitwindow windowkill windowkill; then
  sent=$EPOCHREALTIME
  xdotool windowkill "$window"
  checkend windowkill "$dir" 0
fi

echo "== standard error a pipe nobody reads"
# The game's messages (a bad sound, no audio device) meet a closed pipe: the
# write fails and the game plays on, then ends through its normal end.
dir=$(runfolder closedpipe)
echo "not a sound" >"$dir/data/shot1.wav"
mkfifo "$work/pipe"
(cd "$dir" && exec ./vexaloid --windowed 2>"$work/pipe" >/dev/null) &
game=$!
exec 8<"$work/pipe" # the reader opens the pipe ...
exec 8<&-           # ... and is gone
if waitwindow "closed pipe" closedpipe; then
  endgame TERM
  checkend "closed stderr pipe" "$dir" 0
fi

echo "== a broken OpenGL driver: the game's one line, a non-zero exit"
# Each setting makes Mesa find no usable OpenGL 3.3 on this machine; those
# it recovers from (an unknown driver name falls back to software) are not here.
mkdir -p "$work/nodrivers"
for setting in "LIBGL_DRIVERS_PATH=$work/nodrivers LIBGL_ALWAYS_SOFTWARE=1" \
  "LIBGL_DRIVERS_PATH=$work/nodrivers" "GALLIUM_DRIVER=nonexistent" "LIBGL_ALWAYS_INDIRECT=1"; do
  status=0
  (cd "$dir" && env $setting timeout 20 ./vexaloid --windowed) >"$work/gl.log" 2>&1 || status=$?
  lines=$(wc -l <"$work/gl.log")
  if [ "$status" -ne 0 ] && [ "$status" -ne 124 ] && [ "$lines" -eq 1 ] &&
    grep -q '^vexaloid: OpenGL 3.3 is not available' "$work/gl.log"; then
    pass "$setting: status $status, \"$(cat "$work/gl.log")\""
  else
    fail "$setting: status $status, $lines lines: $(cat "$work/gl.log")"
  fi
done

# --- Wayland: weston nested in the X server, the game with WAYLAND_DISPLAY alone
if ! command -v weston >/dev/null; then
  echo "(weston is not installed: the Wayland cases are skipped)"
else
  for signal in TERM KILL; do
    echo "== the Wayland compositor ended (SIG$signal)"
    rig_weston --width=1024 --height=768
    dir=$(runfolder "wayland-$signal")
    startgame "$dir" $(rig_wlenv)
    # No X window to wait for: the game is up once it shows on weston.
    if waitwayland "wayland-$signal"; then
      sent=$EPOCHREALTIME
      kill -"$signal" "$weston"
      wait "$weston" 2>/dev/null
      weston=""
      checkend "compositor ended by SIG$signal" "$dir" 0
    fi
  done

  # SIGTERM while the compositor does not answer; then, the game's end waiting
  # on it, the compositor killed (once the game spun inside the window
  # system's code after that, until it was killed).
  for killed in "" KILL; do
    name="frozen compositor${killed:+, killed during the end}"
    echo "== SIGTERM with the Wayland compositor frozen${killed:+, then killed}"
    rig_weston --width=1024 --height=768
    dir=$(runfolder "wlfrozen$killed")
    startgame "$dir" $(rig_wlenv)
    if waitwayland "wlfrozen$killed"; then
      kill -STOP "$weston"
      endgame TERM
      if [ -n "$killed" ]; then
        kill -KILL "$weston"
        wait "$weston" 2>/dev/null
        weston=""
      fi
      checkend "$name" "$dir" 0
    fi
    if [ -n "$weston" ]; then
      kill -CONT "$weston"
      kill "$weston"
      wait "$weston" 2>/dev/null
      weston=""
    fi
  done
fi

rig_end "forced end"
