#!/usr/bin/env bash
# The ends the machine forces on the real game: the terminal closed (SIGHUP),
# the X server killed under it, its window killed by another client
# (xdotool windowkill), the Wayland compositor ended or crashed, standard
# error a pipe nobody reads; and a broken OpenGL driver. Every end the game can
# notice stores the best score, and a broken driver gives the game's one line
# and a non-zero exit.
#   tests/e2e/endings.sh BUILD_DIR
# Each run starts from a 2-byte record (0x10 0x27: 10000): finding it as the
# 4 bytes of 10000 afterwards shows the game's end stored it. Exit 77 (skipped)
# when the game was not built or Xvfb or xdotool is missing; the Wayland cases
# are skipped without weston.
set -uo pipefail
build=$(cd "${1:?usage: endings.sh BUILD_DIR}" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
source "$here/../lib/rig.sh"
rig_needgame "$build"
rig_need Xvfb xdotool import timeout od
rig_begin endings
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
# Waits until the game's window shows and its start-up has read the record.
waitwindow() {
  rig_window || { fail "$1: no game window"; return 1; }
  sleep 1
}
# The case passed when the game ended with STATUS and stored the record.
checkend() {
  local name=$1 dir=$2 want=$3
  waitexit 10 || return
  local stored
  stored=$(od -An -t d4 "$dir/data/hiscore.dat" 2>/dev/null | tr -d ' ')
  if [ "$exitstatus" = "$want" ] && [ "$(stat -c %s "$dir/data/hiscore.dat")" = 4 ] &&
    [ "$stored" = 10000 ]; then
    pass "$name: status $exitstatus, the record stored (10000, 4 bytes)"
  else
    fail "$name: status $exitstatus (want $want), hiscore.dat $(od -An -tx1 "$dir/data/hiscore.dat")"
    sed 's/^/  game: /' "$dir/output.log"
  fi
}

echo "== SIGHUP: the terminal that started the game closed"
rig_xvfb 1024x768
dir=$(runfolder hup)
startgame "$dir"
if waitwindow SIGHUP; then
  kill -HUP "$game"
  checkend SIGHUP "$dir" 0
fi

echo "== the X server killed under the game"
dir=$(runfolder xkill)
startgame "$dir"
if waitwindow "X server killed"; then
  rig_stopdisplay
  checkend "X server killed" "$dir" 1
  grep -qx "vexaloid: the connection to the display was lost" "$dir/output.log" &&
    pass "X server killed: the game says so in one line" ||
    fail "X server killed: no line about the lost display: $(cat "$dir/output.log")"
fi
rig_stopdisplay

echo "== the window killed by another client (xdotool windowkill)"
rig_xvfb 1024x768
dir=$(runfolder windowkill)
startgame "$dir"
if waitwindow windowkill; then
  xdotool windowkill "$window"
  checkend windowkill "$dir" 1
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
if waitwindow "closed pipe"; then
  kill -TERM "$game"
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
    sleep 3
    kill -"$signal" "$weston"
    wait "$weston" 2>/dev/null
    weston=""
    checkend "compositor ended by SIG$signal" "$dir" 0
  done
fi

rig_end "forced end"
