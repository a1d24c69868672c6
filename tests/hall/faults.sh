#!/usr/bin/env bash
# Three hall servers on one PostgreSQL, under a bounded mixed load of
# submissions and reads (loopback only), through three faults:
#   1. kill -9 of one server: the other two keep answering, and every 201 any
#      server ever sent is in the table;
#   2. the database stopped and started again: the servers answer 503 while it
#      is gone and 200 again after, with no restart of their own; nothing
#      acknowledged is lost;
#   3. the same game sent to all three at once: one entry, one 201, two 409.
# Usage: faults.sh BUILD_DIR [GAMES]  (GAMES recorded games per load, default 60)
# Prints its figures (docs/reliability.md quotes them); status 1 on a failed
# check, 77 (skip) where PostgreSQL or the programs are missing.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
lib="$here/../lib"
build=$(cd "${1:?usage: faults.sh BUILD_DIR [GAMES]}" && pwd)
games=${2:-60}
hall="$build/vexaloid-hall"
sim="$build/vexaloid-sim"
[ -x "$hall" ] && [ -x "$sim" ] || { echo "SKIP: $build lacks vexaloid-hall or vexaloid-sim"; exit 77; }
command -v python3 >/dev/null || { echo "SKIP: python3 is not installed"; exit 77; }
command -v curl >/dev/null || { echo "SKIP: curl is not installed"; exit 77; }

work=$(mktemp -d /tmp/vexaloid-faults-XXXXXX)
chmod 755 "$work"  # the database server may run as another user
pids=()
cleanup() {
  local p
  for p in "${pids[@]}"; do kill -9 "$p" 2>/dev/null || true; done
  wait 2>/dev/null || true
  bash "$lib/pgcluster.sh" stop "$work/pg" >/dev/null 2>&1 || true
  rm -rf "$work"
}
trap cleanup EXIT

failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}
pass() { echo "ok: $*"; }

status=0
bash "$lib/pgcluster.sh" start "$work/pg" >"$work/pg.out" || status=$?
if [ "$status" -eq 77 ]; then
  cat "$work/pg.out"
  exit 77
fi
[ "$status" -eq 0 ] || { cat "$work/pg.out"; exit 1; }
db=$(bash "$lib/pgcluster.sh" createdb "$work/pg" hall)
psql() { command psql -X -A -t -q "$db" -c "$1"; }

# Distinct real games, one per seed: the game started, the ship firing from
# one place until the bees take its last life.
{
  printf '30 tap left\n90 tap left\n360 move 326 440\n'
  seq 360 8 1400 | sed 's/$/ tap left/'
} >"$work/play.txt"
record() {
  local dir=$1 seed=$2 n=$3 f i=0
  mkdir -p "$dir/run/data"
  while [ "$(ls "$dir/run/data/replays" 2>/dev/null | wc -l)" -lt "$n" ]; do
    "$sim" --dir "$dir/run" --seed "$seed" --input "$work/play.txt" --frames 6000 \
      --record data/replays >/dev/null 2>&1
    seed=$((seed + 1))
  done
  for f in "$dir/run/data/replays"/*.vxr; do
    i=$((i + 1))
    [ "$i" -le "$n" ] && mv "$f" "$dir/"
  done
  rm -rf "$dir/run"
}

servers=() loadargs=()
# Starts server I on a port of its own choosing (no submission rate: the load
# comes from one address); sets ${servers[I]}.
startserver() {
  local i=$1 n port=""
  : >"$work/hall$i.log"
  "$hall" --listen 127.0.0.1:0 --db "$db" --sim "$sim" --rate 0 >>"$work/hall$i.log" 2>&1 &
  pids[$i]=$!
  for n in $(seq 100); do
    port=$(sed -n 's|.*127\.0\.0\.1:\([0-9][0-9]*\).*|\1|p' "$work/hall$i.log" | head -1)
    [ -n "$port" ] && break
    sleep 0.1
  done
  [ -n "$port" ] || { cat "$work/hall$i.log"; fail "server $i did not start"; exit 1; }
  servers[$i]="127.0.0.1:$port"
}
for i in 0 1 2; do startserver "$i"; done
loadargs() {
  loadargs=()
  for i in 0 1 2; do loadargs+=(--server "${servers[$i]}"); done
}

# GET status of server I's table.
code() { curl -s -o /dev/null -w '%{http_code}' --max-time 10 "http://${servers[$1]}/api/games?limit=1" || true; }
# Every id in ACKS is in the table (read from the database itself).
allthere() {
  local acks=$1 missing
  cut -d' ' -f1 "$acks" | sort >"$work/acked"
  psql "SELECT id FROM games" | sort >"$work/stored"
  missing=$(comm -23 "$work/acked" "$work/stored" | wc -l)
  echo "$missing"
}

echo "== 1. kill -9 of one server under load"
record "$work/load1" 1000 "$games"
loadargs
python3 "$lib/hallload.py" "${loadargs[@]}" --replays "$work/load1" --clients 6 --seconds 60 \
  --acks "$work/acks1" --name "Kill" >"$work/load1.json" &
load=$!
sleep 2
kill -9 "${pids[1]}"
wait "${pids[1]}" 2>/dev/null || true
echo "server 1 killed"
wait "$load"
cat "$work/load1.json"
for i in 0 2; do
  [ "$(code "$i")" = 200 ] && pass "server $i answers after the kill" || fail "server $i stopped answering"
done
acked=$(wc -l <"$work/acks1")
missing=$(allthere "$work/acks1")
echo "acknowledged $acked, missing $missing, in the table $(psql 'SELECT count(*) FROM games')"
[ "$missing" -eq 0 ] && pass "every 201 is in the table" || fail "$missing acknowledged entries lost"
python3 - "$work/load1.json" "${servers[0]}" "${servers[2]}" <<'PY' || fail "a surviving server failed a request"
import json, sys
r = json.load(open(sys.argv[1]))
bad = {s: r["connection_errors"][s] for s in sys.argv[2:] if r["connection_errors"][s]}
fives = {k: v for k, v in r["statuses"].items() if k.startswith("5") and k != "503"}
sys.exit(1 if bad or fives else 0)
PY
startserver 1

echo "== 2. the database stopped and started again under load"
record "$work/load2" 2000 "$games"
loadargs
python3 "$lib/hallload.py" "${loadargs[@]}" --replays "$work/load2" --clients 6 --seconds 60 \
  --acks "$work/acks2" --name "Restart" >"$work/load2.json" &
load=$!
sleep 2
bash "$lib/pgcluster.sh" halt "$work/pg"
downat=$(date +%s%N)
sleep 1
gone=""
for i in 0 1 2; do gone+="$(code "$i") "; done
retry=$(curl -s -D - -o /dev/null --max-time 10 "http://${servers[0]}/api/games?limit=1" |
  tr -d '\r' | sed -n 's/^[Rr]etry-[Aa]fter: //p')
echo "while the database is gone: GET answers $gone(Retry-After: ${retry:-none})"
[ "$gone" = "503 503 503 " ] && pass "503 from every server while the database is gone" ||
  fail "answers while the database is gone: $gone"
[ -n "$retry" ] && pass "503 carries Retry-After" || fail "503 without Retry-After"
sleep 2
bash "$lib/pgcluster.sh" restart "$work/pg"
upat=$(date +%s%N)
# Each server polled until it answers 200 again: the seconds that took.
back="" pollers=()
for i in 0 1 2; do
  (for n in $(seq 300); do
     [ "$(code "$i")" = 200 ] && { echo $((($(date +%s%N) - upat) / 10000000)); exit 0; }
     sleep 0.1
   done
   echo never) >"$work/back.$i" &
  pollers+=($!)
done
wait "${pollers[@]}"
for i in 0 1 2; do
  t=$(cat "$work/back.$i")
  [ "$t" = never ] && back+="never " || back+="$((t / 100)).$(printf %02d $((t % 100)))s "
done
echo "after the restart, each server answered 200 again within: $back"
case "$back" in
*never*) fail "a server never answered again: $back" ;;
*) pass "every server answers again, none restarted" ;;
esac
wait "$load"
cat "$work/load2.json"
acked=$(wc -l <"$work/acks2")
missing=$(allthere "$work/acks2")
echo "acknowledged $acked, missing $missing; database down for $(((upat - downat) / 1000000)) ms"
[ "$missing" -eq 0 ] && pass "every 201 is in the table" || fail "$missing acknowledged entries lost"
for i in 0 1 2; do
  kill -0 "${pids[$i]}" 2>/dev/null && pass "server $i still the same process" || fail "server $i died"
done

echo "== 3. the same game sent to all three servers at once"
record "$work/same" 3000 5
for f in "$work/same"/*.vxr; do
  senders=()
  for i in 0 1 2; do
    curl -s -o /dev/null -w '%{http_code}\n' --max-time 30 -H 'Content-Type: text/plain' \
      --data-binary "@$f" "http://${servers[$i]}/api/games?name=Same" >"$work/same.$i" &
    senders+=($!)
  done
  wait "${senders[@]}" || true
  got=$(cat "$work/same.0" "$work/same.1" "$work/same.2" | sort | tr '\n' ' ')
  [ "$got" = "201 409 409 " ] && pass "$(basename "$f"): $got" || fail "$(basename "$f"): $got"
done
dups=$(psql "SELECT count(*) FROM (SELECT digest FROM games GROUP BY digest HAVING count(*) > 1) d")
[ "$dups" -eq 0 ] && pass "no game entered twice" || fail "$dups games entered twice"

if [ "$failures" -ne 0 ]; then
  echo "$failures fault check(s) failed"
  exit 1
fi
echo "every fault check passed"
