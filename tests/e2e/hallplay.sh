#!/usr/bin/env bash
# The real game playing for a hall of fame that this test starts on loopback:
# a game played from the menu's settings (hall.cfg) is entered and its rank
# shows under the title; a game ended while the hall is stopped waits in the
# pending folder and is entered at the next start; `--enter` answers in words
# for an entered, a duplicate and a forged game; a hall that never answers
# costs the frame loop nothing.
#   tests/e2e/hallplay.sh BUILD_DIR
set -uo pipefail
build=$(cd "${1:?usage: hallplay.sh BUILD_DIR}" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
source "$here/../lib/rig.sh"
rig_needgame "$build"
[ -x "$build/vexaloid-hall" ] && [ -x "$build/vexaloid-sim" ] || skip "the hall is not built"
rig_need Xvfb xdotool import convert python3 curl
rig_begin hallplay "$build"
hall="" blackhole=""
stopall() {
  [ -n "$hall" ] && kill "$hall" 2>/dev/null && wait "$hall" 2>/dev/null
  [ -n "$blackhole" ] && kill "$blackhole" 2>/dev/null && wait "$blackhole" 2>/dev/null
  hall="" blackhole=""
}
trap 'stopall; rig_cleanup' EXIT
export SDL_AUDIODRIVER=dummy
rig_xvfb 1024x768
export HOME="$work/home"
mkdir -p "$HOME"
read -r screenw screenh < <(xdotool getdisplaygeometry)
k=$((screenw / 640 < screenh / 480 ? screenw / 640 : screenh / 480))
ox=$(((screenw - 640 * k) / 2))
oy=$(((screenh - 480 * k) / 2))
pointat() { xdotool mousemove $((ox + $1 * k + k / 2)) $((oy + $2 * k + k / 2)); }

# The hall on a free port (PORT: on that one), its database in $work.
starthall() {
  "$build/vexaloid-hall" --listen "127.0.0.1:${1:-0}" --db "$work/hall.db" \
    --sim "$build/vexaloid-sim" --rate 0 >"$work/hall.log" 2>&1 &
  hall=$!
  waituntil 20 grep -q "listening on" "$work/hall.log" || { cat "$work/hall.log"; fail "the hall did not start"; exit 1; }
  url=$(sed -n 's/.*listening on \(http:[^ ]*[0-9]\)\/*$/\1/p' "$work/hall.log" | head -1)
}
stophall() {
  [ -n "$hall" ] && kill "$hall" && wait "$hall"
  hall=""
}
listing() { curl -s "$url/api/games?limit=10"; }
field() { python3 -c 'import json,sys; d=json.load(sys.stdin); print(eval(sys.argv[1]))' "$1"; }

# A portable run folder (data/ beside the program) under PARENT, whose
# ../config/ holds hall.cfg when a hall is given.
runfolder() {
  local dir="$work/$1/run"
  mkdir -p "$dir/data" "$work/$1/config"
  cp "$build/vexaloid" "$dir/"
  cp "$build"/data/*.wav "$dir/data/"
  echo "$dir"
}
startgame() {
  rig_start "$1" "$1/output.log" "${@:2}"
  rig_window || { fail "no game window in $1"; return 1; }
  xdotool windowfocus "$window" 2>/dev/null
  pointat 320 240
  waitfor 30 "$(basename "$(dirname "$1")")-splash" splash && xdotool click 1
}
said() { grep -q "$2" "$1/output.log"; }
# A game: the click on the title, play once the ship follows the pointer, F1
# back to the title (the game ends there and is entered) unless "noend".
playgame() {
  local dir=$1
  waitfor 30 "$(basename "$(dirname "$dir")")-title" title || return 1
  xdotool click 1
  # The get-ready screen takes 4 s at full speed, longer on a busy machine.
  waituntil 90 shipfollows || { fail "$dir: play never began"; return 1; }
  [ "${2:-}" = noend ] && return 0
  xdotool keydown F1
  sleep 0.3
  xdotool keyup F1
}
shipfollows() {
  pointat 200 440
  sleep 0.05
  shot play
  check play ship 200 440 >/dev/null
}
quit() {
  xdotool key Escape
  waitexit 20 && [ "$exitstatus" = 0 ] || fail "$1: exit status ${exitstatus:-none}"
}
pendingcount() { ls "$1/data/pending" 2>/dev/null | grep -c '\.vxr$'; }

# --- 1. From the menu's settings: the game's rank under the title, the hall lists it
echo "== a game for the hall"
starthall
a=$(runfolder a)
printf '# the hall of fame\nhall = %s/\nname = Ana Test\n' "$url" >"$work/a/config/hall.cfg"
if startgame "$a" env VEXALOID_STATS=1 ./vexaloid && playgame "$a"; then
  if waituntil 60 said "$a" "Hall of fame: rank 1 of 1"; then
    pass "entered: $(grep 'Hall of fame: rank' "$a/output.log")"
  else
    fail "no rank: $(grep 'Hall of fame' "$a/output.log" | tr '\n' '|')"
  fi
  shot a-rank
  keep a-rank
  n=$(check a-rank count cyan 100 420 540 442)
  [ "${n%%:*}" -ge 100 ] && pass "the title shows the hall's line (${n%%:*} pixels)" ||
    fail "the title shows no hall line ($n)"
  got=$(listing)
  [ "$(field 'd["total"]' <<<"$got")" = 1 ] && [ "$(field 'd["games"][0]["name"]' <<<"$got")" = "Ana Test" ] &&
    pass "the hall lists the game under Ana Test" || fail "the hall's listing: $got"
  # Played from the hall's start: the entry names the seed it was given.
  [ -n "$(field 'd["games"][0]["seed"]' <<<"$got")" ] && pass "played from a hall seed" ||
    fail "the game names no hall seed: $got"
  [ "$(pendingcount "$a")" = 0 ] && pass "nothing left pending" || fail "pending: $(ls "$a/data/pending")"
  quit a
  # A hall that times its starts marks the game (one that does not has no
  # field): timed when it ran at full speed; a machine too busy to show 60
  # pictures a second plays in slow motion, which the hall rightly leaves untimed.
  timed=$(field 'd["games"][0].get("timed", "no field")' <<<"$got")
  fps=$(sed -n 's/^stats:.* fps=\([0-9]*\).*/\1/p' "$a/output.log")
  if [ "$timed" = True ] || [ "$timed" = "no field" ] || [ "${fps:-0}" -lt 57 ]; then
    pass "timed: $timed (the game ran at ${fps:-?} frames a second)"
  else
    fail "the game ran at $fps frames a second and is not timed: $got"
  fi
fi

# --- 2. A game ended while the hall is stopped, entered at the next start
echo "== the hall stopped"
port=${url##*:}
stophall
b=$(runfolder b)
if startgame "$b" ./vexaloid --hall "$url" --name Bo && playgame "$b"; then
  waituntil 30 said "$b" "cannot be reached" && pass "said: $(grep -m1 'cannot be reached' "$b/output.log")" ||
    fail "no word of the hall being away: $(cat "$b/output.log")"
  said "$b" "no timed start" && pass "untimed start said" || fail "the untimed start was not said"
  [ "$(pendingcount "$b")" = 1 ] && pass "the game waits in data/pending" || fail "pending: $(ls "$b/data/pending" 2>&1)"
  quit b
fi
starthall "$port"
if [ "$(pendingcount "$b")" = 1 ]; then
  if startgame "$b" ./vexaloid --hall "$url" --name Bo && waituntil 60 said "$b" "Hall of fame: rank"; then
    pass "entered at the next start: $(grep 'Hall of fame: rank' "$b/output.log")"
    [ "$(pendingcount "$b")" = 0 ] && pass "pending emptied" || fail "pending: $(ls "$b/data/pending")"
    [ "$(listing | field 'd["total"]')" = 2 ] && pass "the hall holds both games" || fail "listing: $(listing)"
  else
    fail "the kept game was not entered: $(cat "$b/output.log")"
  fi
  quit b2
fi

# --- 3. --enter: an entered game, the same game again, a forged one
echo "== --enter"
first=$(ls "$a"/data/replays/*.vxr | head -1)
sed 's/score 450 wave 1$/score 99450 wave 1/' "$here/../replays/real_game_450.vxr" >"$work/forged.vxr"
while IFS='|' read -r what file status words; do
  out=$("$build/vexaloid" --enter "$file" --hall "$url" --name Cy 2>&1)
  st=$?
  [ "$st" = "$status" ] && grep -q "$words" <<<"$out" && pass "$what: status $st, $out" ||
    fail "$what: status $st (want $status), '$out' (want '$words')"
done <<ROWS
a new game|$here/../replays/real_game_450.vxr|0|^entered: rank [0-9]* of 3
the same game again|$here/../replays/real_game_450.vxr|0|^already entered
a game the desktop entered|$first|0|^already entered
a forged score|$work/forged.vxr|1|^refused: .*
ROWS
stophall
out=$("$build/vexaloid" --enter "$first" --hall "$url" --name Cy 2>&1)
st=$?
[ "$st" = 2 ] && grep -q "cannot be reached" <<<"$out" && pass "the hall stopped: status 2, $out" ||
  fail "the hall stopped: status $st, '$out'"

# --- 4. A hall that never answers costs the frame loop nothing: the frame
# figures of a game played against it (a listening port that never accepts)
# are those of a game without a hall. Each game is ended by Escape in play,
# so no frame of F1's blank second is among them.
echo "== a black-holed hall"
python3 -c '
import socket, time
s = socket.socket(); s.bind(("127.0.0.1", 0)); s.listen(64)
print(s.getsockname()[1], flush=True)
time.sleep(600)' >"$work/blackhole.port" &
blackhole=$!
waituntil 10 test -s "$work/blackhole.port" || fail "no black hole"
hole="http://127.0.0.1:$(cat "$work/blackhole.port")"
declare -A stats
for run in plain hole; do
  d=$(runfolder "$run")
  args=()
  [ "$run" = hole ] && args=(--hall "$hole" --name Di)
  if startgame "$d" env VEXALOID_STATS=1 ./vexaloid "${args[@]}" && playgame "$d" noend; then
    quit "$run"
    stats[$run]=$(grep '^stats:' "$d/output.log")
    echo "  $run: ${stats[$run]}"
  fi
done
allocs() { sed -n 's/.*\(allocs_mean=[^ ]* allocs_max=[^ ]*\).*/\1/p' <<<"$1"; }
longest() { sed -n 's/.*max_ms=\([0-9]*\).*/\1/p' <<<"$1"; }
[ -n "${stats[plain]:-}" ] && [ "$(allocs "${stats[hole]:-}")" = "$(allocs "${stats[plain]}")" ] &&
  pass "allocations as without a hall: $(allocs "${stats[hole]}")" ||
  fail "allocations: '$(allocs "${stats[hole]:-}")' against '$(allocs "${stats[plain]:-}")' without a hall"
# The black hole never answers: an exchange with it lasts until it gives up,
# 10 s for a start and 2 minutes for an entry, so a frame that waited on it
# would last that long. (A frame of 2 s is seen without a hall on a machine
# shared by several builds: the bound is the exchange's, not the machine's.)
[ -n "${stats[hole]:-}" ] && [ "$(longest "${stats[hole]}")" -lt 10000 ] &&
  pass "the longest frame against the black hole: $(longest "${stats[hole]}") ms (without a hall $(longest "${stats[plain]:-}") ms)" ||
  fail "a frame waited: ${stats[hole]:-no figures}"
n=$(check plain-title count cyan 100 420 540 442)
[ "${n%%:*}" = 0 ] && pass "no hall: no line under the title" || fail "no hall, yet a line under the title: $n"
said "$work/hole/run" "no timed start within 2 s" &&
  pass "the black hole's start: $(grep -m1 'no timed start' "$work/hole/run/output.log")" ||
  fail "no word of the untimed start"
# Ended by Escape, the game waits for the next start.
[ "$(pendingcount "$work/hole/run")" = 1 ] && pass "the game ended by Escape waits in data/pending" ||
  fail "pending: $(ls "$work/hole/run/data/pending" 2>&1)"
stopall
rig_end "hall play"
