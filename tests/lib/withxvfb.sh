#!/usr/bin/env bash
# Runs a command under a virtual X server of its own, for test programs that
# open windows themselves:
#   tests/lib/withxvfb.sh WIDTHxHEIGHTxDEPTH COMMAND...
# The server picks a free display number and says it once it accepts clients
# (-displayfd): no number is guessed, so no other server started at the same
# moment can take it, and no client meets a server still starting. -noreset
# keeps it as it is when its last client leaves: a server resetting between
# two clients would meet the second one half ready. No authorization file: the
# server listens on a local socket only. Exit status: the command's (77 when
# Xvfb is missing or does not start).
set -uo pipefail
screen=${1:?usage: withxvfb.sh WIDTHxHEIGHTxDEPTH COMMAND...}
shift
command -v Xvfb >/dev/null || { echo "SKIP: Xvfb is not installed"; exit 77; }
work=$(mktemp -d /tmp/vexaloid-xvfb-XXXXXX)
xvfb=""
cleanup() {
  [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null && wait "$xvfb" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
mkfifo "$work/display"
Xvfb -displayfd 3 -screen 0 "$screen" -nolisten tcp -noreset 3>"$work/display" 2>"$work/xvfb.log" &
xvfb=$!
# The number arrives when the server is ready; end of file when it died first.
read -r number <"$work/display"
if [ -z "${number:-}" ]; then
  cat "$work/xvfb.log"
  echo "SKIP: Xvfb did not start"
  exit 77
fi
export DISPLAY=":$number"
unset WAYLAND_DISPLAY XAUTHORITY
"$@"
