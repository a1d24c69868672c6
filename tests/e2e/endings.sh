#!/usr/bin/env bash
# The ends the machine forces on the real game: the terminal closed (SIGHUP),
# the X server killed under it, its window killed by another client
# (xdotool windowkill), the Wayland compositor ended or crashed; and a broken
# OpenGL driver. Every end the game can notice stores the best score, and a
# broken driver gives the game's one line and a non-zero exit.
#   tests/e2e/endings.sh BUILD_DIR
# Each run starts from a 2-byte record (0x10 0x27: 10000): finding it as the
# 4 bytes of 10000 afterwards shows the game's end stored it. Exit 77 (skipped)
# when the game was not built or Xvfb or xdotool is missing; the Wayland cases
# are skipped without weston.
set -uo pipefail
build=$(cd "${1:?usage: endings.sh BUILD_DIR}" && pwd)
if [ ! -x "$build/vexaloid" ]; then
  echo "SKIP: $build/vexaloid is not built"
  exit 77
fi
for tool in Xvfb xdotool timeout od; do
  command -v "$tool" >/dev/null || { echo "SKIP: $tool is not installed"; exit 77; }
done

work=$(mktemp -d /tmp/vexaloid-endings-XXXXXX)
failures=0
game="" xvfb="" weston=""
cleanup() {
  [ -n "$game" ] && kill -9 "$game" 2>/dev/null
  [ -n "$weston" ] && kill -9 "$weston" 2>/dev/null
  [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}
pass() { echo "ok: $*"; }

export HOME="$work/home"
mkdir -p "$HOME"
unset XDG_DATA_HOME XDG_CONFIG_HOME WAYLAND_DISPLAY SDL_VIDEODRIVER VEXALOID_WINDOWED

# A virtual X server of its own; Xvfb picks a free display number.
startx() {
  Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
  xvfb=$!
  for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
  [ -s "$work/display" ] || { echo "SKIP: Xvfb did not start"; cat "$work/xvfb.log"; exit 77; }
  export DISPLAY=":$(head -1 "$work/display")"
  : >"$work/display"
}
stopx() {
  [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null && wait "$xvfb" 2>/dev/null
  xvfb=""
}

# A run folder with the sound set and the 2-byte record.
runfolder() {
  local dir="$work/$1"
  mkdir -p "$dir/data"
  cp "$build/vexaloid" "$dir/"
  cp "$build"/data/*.wav "$dir/data/"
  printf '\x10\x27' >"$dir/data/hiscore.dat"
  echo "$dir"
}
# Starts the game in a run folder (extra environment in "$@") and waits until
# its window shows and its start-up has read the record.
startgame() {
  local dir=$1
  shift
  (cd "$dir" && exec env "$@" ./vexaloid --windowed >"$dir/output.log" 2>&1) &
  game=$!
}
waitwindow() {
  window=$(timeout 20 xdotool search --sync --onlyvisible --name '^Vexaloid$' 2>/dev/null | head -1)
  [ -n "$window" ] || { fail "$1: no game window"; return 1; }
  sleep 1
}
# Waits up to 10 s for the game to end; its status in $exitstatus.
waitexit() {
  exitstatus=""
  for _ in $(seq 100); do
    if ! kill -0 "$game" 2>/dev/null; then
      wait "$game"
      exitstatus=$?
      game=""
      return 0
    fi
    sleep 0.1
  done
  fail "$1: the game did not end within 10 s"
  kill -9 "$game" 2>/dev/null
  wait "$game" 2>/dev/null
  game=""
  return 1
}
# The case passed when the game ended with STATUS and stored the record.
checkend() {
  local name=$1 dir=$2 want=$3
  waitexit "$name" || return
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
startx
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
  stopx
  checkend "X server killed" "$dir" 1
  grep -qx "vexaloid: the connection to the display was lost" "$dir/output.log" &&
    pass "X server killed: the game says so in one line" ||
    fail "X server killed: no line about the lost display: $(cat "$dir/output.log")"
fi
stopx

echo "== the window killed by another client (xdotool windowkill)"
startx
dir=$(runfolder windowkill)
startgame "$dir"
if waitwindow windowkill; then
  xdotool windowkill "$window"
  checkend windowkill "$dir" 1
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
  runtime="$work/runtime"
  mkdir -m 0700 -p "$runtime"
  socket="wayland-vxend-$$"
  for signal in TERM KILL; do
    echo "== the Wayland compositor ended (SIG$signal)"
    XDG_RUNTIME_DIR="$runtime" weston --backend=x11-backend.so --use-pixman --width=1024 \
      --height=768 --socket="$socket" >"$work/weston.log" 2>&1 &
    weston=$!
    for _ in $(seq 100); do [ -S "$runtime/$socket" ] && break; sleep 0.1; done
    if [ ! -S "$runtime/$socket" ]; then
      fail "weston did not start: $(tail -3 "$work/weston.log")"
      continue
    fi
    dir=$(runfolder "wayland-$signal")
    startgame "$dir" -u DISPLAY XDG_RUNTIME_DIR="$runtime" WAYLAND_DISPLAY="$socket"
    # No X window to wait for: the game is up once it has a Wayland connection.
    sleep 3
    kill -"$signal" "$weston"
    wait "$weston" 2>/dev/null
    weston=""
    checkend "compositor ended by SIG$signal" "$dir" 0
  done
fi

if [ "$failures" -ne 0 ]; then
  echo "$failures checks of the forced ends failed"
  exit 1
fi
echo "every forced end stored the record"
