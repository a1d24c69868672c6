# The rig the scripts that run the real game share, sourced by them:
#   here=$(cd "$(dirname "$0")" && pwd)
#   source "$here/../lib/rig.sh"
#   rig_begin NAME [BUILD_DIR]
# It gives a scratch folder ($work, removed at exit), a screenshot folder
# ($shots = BUILD_DIR/NAME-shots), pass/fail counting, a virtual X server
# (rig_xvfb), weston nested in it (rig_weston), the game started in the
# background ($game) and its end awaited (waitexit), its window found
# (rig_window), screenshots (shot, keep) checked by a colour-signature script
# until they hold (waitfor), and a cleanup that stops everything started here.
# Skips (status 77) when a tool or the display is missing.

rig_lib=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
# The script that checks screenshots; wayland.sh also uses wlcheck.py.
rig_checker="$rig_lib/../e2e/shotcheck.py"
failures=0
game="" xvfb="" weston="" window=""

rig_cleanup() {
  [ -n "$game" ] && kill -9 "$game" 2>/dev/null && wait "$game" 2>/dev/null
  rig_stopdisplay
  [ -n "${work:-}" ] && rm -rf "$work"
}

# NAME [BUILD_DIR]: the scratch folder, the screenshot folder, the cleanup trap.
rig_begin() {
  rig_name=$1
  work=$(mktemp -d "/tmp/vexaloid-$rig_name-XXXXXX")
  trap rig_cleanup EXIT
  if [ -n "${2:-}" ]; then
    shots="$2/$rig_name-shots"
    rm -rf "$shots"
    mkdir -p "$shots"
  fi
  # Nothing of the tester's desktop leaks into the game.
  unset SDL_VIDEODRIVER VEXALOID_WINDOWED XDG_DATA_HOME XDG_CONFIG_HOME
}

skip() {
  echo "SKIP: $*"
  exit 77
}
# Skips unless every TOOL is installed.
rig_need() {
  local tool
  for tool in "$@"; do
    command -v "$tool" >/dev/null || skip "$tool is not installed"
  done
}
# Skips unless BUILD_DIR holds the game.
rig_needgame() { [ -x "$1/vexaloid" ] || skip "$1/vexaloid is not built"; }

fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}
pass() { echo "ok: $*"; }
# Ends the script: status 1 when a check failed, else 0; WHAT names the checks.
rig_end() {
  [ -n "${shots:-}" ] && echo "screenshots in $shots"
  if [ "$failures" -ne 0 ]; then
    echo "$failures $1 check(s) failed"
    exit 1
  fi
  echo "every $1 check passed"
  exit 0
}

# COMMAND...: true as soon as the command succeeds, tried for a minute (a
# server starting on a busy machine).
rig_until() {
  local i
  for i in $(seq 600); do
    "$@" && return 0
    sleep 0.1
  done
  return 1
}

# WIDTHxHEIGHT: a virtual X server on a display number it picks itself, read
# once the server accepts clients; DISPLAY is set to it and WAYLAND_DISPLAY
# unset. -noreset: the server stays as it is between clients (the checks'
# screenshots and xdotool come and go), never half reset when the next arrives.
rig_xvfb() {
  rm -f "$work/display"
  mkfifo "$work/display"
  Xvfb -displayfd 3 -screen 0 "${1}x24" -nolisten tcp -noreset 3>"$work/display" 2>"$work/xvfb.log" &
  xvfb=$!
  local number=""
  read -r number <"$work/display" # end of file if the server died first
  [ -n "$number" ] || { cat "$work/xvfb.log"; skip "Xvfb did not start"; }
  export DISPLAY=":$number"
  unset WAYLAND_DISPLAY XAUTHORITY
}

# weston's settings: no panel, no screen saver, a plain grey desktop, so the
# game's picture is all there is to see. Callers may add sections to
# $work/weston.ini before rig_weston.
rig_westonini() {
  cat >"$work/weston.ini" <<'INI'
[core]
idle-time=0
[shell]
panel-position=none
startup-animation=none
background-color=0xff303030
INI
}

# [WESTON_OPTION...]: weston's X11 backend in the running Xvfb, its seat fed by
# that server's input so xdotool drives it; waits until its desktop shows at
# (100, 100). Sets $socket and $runtime for the game (see rig_wlenv).
rig_weston() {
  [ -f "$work/weston.ini" ] || rig_westonini
  rig_westons=$((${rig_westons:-0} + 1))
  runtime="$work/runtime-$rig_westons"
  mkdir -m 0700 -p "$runtime"
  socket="wayland-vx$rig_name-$$"
  XDG_RUNTIME_DIR="$runtime" weston --config="$work/weston.ini" --backend=x11-backend.so \
    --use-pixman --socket="$socket" "$@" >"$work/weston.log" 2>&1 &
  weston=$!
  rig_until test -S "$runtime/$socket" || { tail -5 "$work/weston.log"; skip "weston did not start"; }
  local i
  for i in $(seq 300); do
    import -window root -crop 1x1+100+100 -depth 8 txt:- 2>/dev/null | grep -q '#303030 ' && return 0
    sleep 0.2
  done
  skip "weston's desktop never showed"
}
# The environment a Wayland client of rig_weston runs with (no DISPLAY).
rig_wlenv() { echo -u DISPLAY WAYLAND_DISPLAY="$socket" XDG_RUNTIME_DIR="$runtime"; }

# Stops weston and the X server started here.
rig_stopdisplay() {
  [ -n "$weston" ] && kill "$weston" 2>/dev/null && wait "$weston" 2>/dev/null
  [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null && wait "$xvfb" 2>/dev/null
  weston="" xvfb=""
}

# FOLDER LOG COMMAND...: starts the game in FOLDER, its output in LOG; $game is
# its process.
rig_start() {
  local dir=$1 log=$2
  shift 2
  (cd "$dir" && exec "$@" >"$log" 2>&1) &
  game=$!
}
# [TITLE_REGEX [SECONDS]]: waits up to SECONDS (20 unless given) for the
# game's window on X, by its title (the game's own unless given); $window is
# its id.
rig_window() {
  window=$(timeout "${2:-20}" xdotool search --sync --onlyvisible --name "${1:-^Vexaloid\$}" 2>/dev/null | head -1)
  [ -n "$window" ]
}
# Waits up to SECONDS for the game to end; its exit status in $exitstatus and
# the moment it ended in $endedat ($EPOCHREALTIME). Woken by the exit itself.
waitexit() {
  local seconds=$1 timer which="" status
  exitstatus=""
  sleep "$seconds" &
  timer=$!
  wait -n -p which "$game" "$timer"
  status=$?
  endedat=$EPOCHREALTIME
  kill "$timer" 2>/dev/null
  wait "$timer" 2>/dev/null
  if [ "$which" = "$game" ]; then
    exitstatus=$status
    game=""
    return 0
  fi
  fail "the game did not end within ${seconds}s"
  kill -9 "$game" 2>/dev/null
  wait "$game" 2>/dev/null
  game=""
  return 1
}
# Seconds from the moment $1 to $2 (both $EPOCHREALTIME), to a hundredth.
rig_elapsed() {
  local us=$((${2/./} - ${1/./}))
  printf '%d.%02d' $((us / 1000000)) $((us % 1000000 / 10000))
}

# Screenshots are taken as PPM into $work (cheap to write and to read) and kept
# as PNG in $shots (when rig_begin was given a build folder) at the end of a
# check or when asked to (keep).
shot() { import -window root -depth 8 "$work/$1.ppm"; }
keep() { [ -z "${shots:-}" ] || convert "$work/$1.ppm" "$shots/$1.png"; }
# NAME SIGNATURE...: whether the screenshot NAME shows SIGNATURE ($rig_checker).
check() {
  local name=$1
  shift
  python3 "$rig_checker" "$work/$name.ppm" "$@"
}
# SECONDS NAME SIGNATURE...: takes screenshots NAME until they show SIGNATURE,
# for up to SECONDS. The last one is kept.
waitfor() {
  local seconds=$1 name=$2
  shift 2
  local end=$((SECONDS + seconds))
  while :; do
    shot "$name"
    if check "$name" "$@" >"$work/check.log"; then
      keep "$name"
      pass "$name: $(tr '\n' ' ' <"$work/check.log")"
      return 0
    fi
    [ $SECONDS -ge $end ] && break
    sleep 0.2
  done
  keep "$name"
  fail "$name: no '$*' within ${seconds}s: $(tr '\n' ' ' <"$work/check.log")"
  return 1
}
# SECONDS COMMAND...: runs COMMAND every 0.1 s until it succeeds, for up to
# SECONDS; status 1 when it never did.
waituntil() {
  local end=$((SECONDS + $1))
  shift
  until "$@"; do
    [ $SECONDS -ge $end ] && return 1
    sleep 0.1
  done
}
