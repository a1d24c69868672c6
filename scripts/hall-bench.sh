#!/usr/bin/env bash
# The hall's figures for docs/performance.md, on this machine:
#  1. verifications per second on one core (taskset -c 0), for recorded games
#     of about 1, 5, 16 and 20 minutes: the simulator alone, and whole
#     submissions through a hall with one slot (a replay past 1 MiB sent
#     gzipped, as the page sends it);
#  2. GET /api/games with 64 connections (wrk, 2 threads) on a table of 200
#     entries: requests per second and the 99th percentile;
#  3. the hall's resident memory over a soak of mixed submissions and reads;
#  4. hostile clients (scripts/hall-hostile.py): memory after a flood of
#     headers, 300 + 300 slow clients while another reads and enters a game,
#     and GET /api/games at 64 connections while every slot verifies the
#     longest game, with verification's rate with and without the reads.
#   scripts/hall-bench.sh [SOAK_SECONDS]      (default 600; BUILD=build;
#                                              PARTS=1234 runs those parts)
# The games are recorded by the autopilot (vexaloid-sim --autopilot --record,
# for each of SEEDS, SEED or SEED:FRAMES, 100,000 frames by default; default
# "3 5 9 11 19:300000": among them games of 3,780, 14,941, 21,178, 56,845,
# 57,543 and 66,714 frames, the last the autopilot's longest in 519 games on
# 44 seeds); for each length the verified game nearest to it is taken and its
# length shown.
set -euo pipefail
cd "$(dirname "$0")/.."
soak=${1:-600}
build=${BUILD:-build}
scripts/deps.sh hallbench
command -v wrk >/dev/null || { echo "hall-bench: wrk is not installed (apt-get install wrk)"; exit 1; }
# BUILD may also be a folder holding just the two programs.
if [ -f "$build/CMakeCache.txt" ] || [ ! -x "$build/vexaloid-hall" ]; then
  [ -f "$build/CMakeCache.txt" ] || cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
  cmake --build "$build" -j2 --target vexaloid-hall vexaloid-sim >/dev/null
fi
sim=$(realpath "$build/vexaloid-sim")
hall=$(realpath "$build/vexaloid-hall")
work=$(mktemp -d)
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# Starts a hall on a fresh database in $work/$1 with the rest as options; sets $port.
starthall() {
  local name=$1; shift
  mkdir -p "$work/$name"
  "$@" --listen 127.0.0.1:0 --db "sqlite:$work/$name/hall.db" --rate 0 >"$work/$name/log" 2>&1 &
  pids+=($!)
  hallpid=$!
  for _ in $(seq 100); do grep -q listening "$work/$name/log" && break; sleep 0.1; done
  port=$(sed -n 's|.*127\.0\.0\.1:\([0-9]*\)/.*|\1|p' "$work/$name/log")
}
post() {  # post PORT FILE NAME -> status; a replay past 1 MiB goes gzipped, as the page sends it
  if [ "$(stat -c %s "$2")" -gt 1048576 ]; then
    gzip -c "$2" | curl -s -o /dev/null -w '%{http_code}' -H 'Content-Type: text/plain' \
      -H 'Content-Encoding: gzip' --data-binary @- "http://127.0.0.1:$1/api/games?name=$3"
  else
    curl -s -o /dev/null -w '%{http_code}' -H 'Content-Type: text/plain' \
      --data-binary @"$2" "http://127.0.0.1:$1/api/games?name=$3"
  fi
}

echo "load average: $(cut -d' ' -f1-3 /proc/loadavg) on $(nproc) cores"
echo "== recording autopilot games"
mkdir -p "$work/games"
for run in ${SEEDS:-3 5 9 11 19:300000}; do
  seed=${run%%:*}; length=100000
  [ "$run" = "$seed" ] || length=${run#*:}
  mkdir -p "$work/rec$seed"
  (cd "$work/rec$seed" && "$sim" --seed "$seed" --autopilot --frames "$length" --record . >/dev/null 2>&1) || true
  for f in "$work/rec$seed"/*.vxr; do
    [ -e "$f" ] || continue
    frames=$(sed -n 's/^end \([0-9]*\) .*/\1/p' "$f")
    "$sim" --replay "$f" >/dev/null 2>&1 && cp "$f" "$work/games/$frames.vxr"
  done
done
echo "verified autopilot games (frames): $(ls "$work/games" | sed 's/.vxr//' | sort -n | tr '\n' ' ')"

# 200 short scripted games (about 10 s each), 40 a run of the simulator: the
# table's entries, and the games verified when no autopilot game verifies.
script="$work/script.txt"
{
  echo "30 tap left"; b=90
  for g in $(seq 40); do
    echo "$b tap left"; x=300
    for f in $(seq $((b + 270)) 8 $((b + 559))); do
      x=$(( 120 + (x - 120 + 37) % 400 )); echo "$f move $x 440"; echo "$f tap left"
    done
    echo "$((b + 600)) tap f1"; b=$((b + 700))
  done
  echo "$b quit"
} >"$script"
for seed in 1 2 3 4 5; do
  mkdir -p "$work/short$seed"
  (cd "$work/short$seed" && "$sim" --seed $seed --input "$script" --record . >/dev/null 2>&1) || true
done
if [ -z "$(ls "$work/games")" ]; then
  echo "no autopilot game verifies (vexaloid-sim --autopilot --record); the scripted games stand in"
  for f in "$work"/short1/*.vxr; do
    frames=$(sed -n 's/^end \([0-9]*\) .*/\1/p' "$f"); cp "$f" "$work/games/$frames.vxr"
  done
fi
parts=${PARTS:-1234}
echo "== 1. verifications per second on one core"
for minutes in 1 5 16 20; do
  [[ $parts == *1* ]] || break
  target=$((minutes * 3600))
  best=""; bestd=""
  for f in "$work"/games/*.vxr; do
    n=$(basename "$f" .vxr); d=$(( n > target ? n - target : target - n ))
    if [ -z "$bestd" ] || [ "$d" -lt "$bestd" ]; then best=$f; bestd=$d; fi
  done
  n=$(basename "$best" .vxr)
  runs=$(( 3 + 200000 / n ))
  # CPU time (user + system) per run: the simulator alone, pinned to core 0.
  read -r user sys < <({ /usr/bin/time -f '%U %S' bash -c \
    'for _ in $(seq "$2"); do taskset -c 0 "$0" --replay "$1" >/dev/null 2>&1; done' \
    "$sim" "$best" "$runs"; } 2>&1 >/dev/null | tail -1)
  ms=$(echo "($user + $sys) * 1000 / $runs" | bc -l)
  # The same through a hall with one slot, pinned to core 0: its CPU time and
  # its children's over one submission that is entered. The hall refuses a
  # game it holds before verifying it, so each run gets a fresh hall.
  # A game past 1 MiB (the autopilot's past about 31,000 frames, at 33 bytes
  # a frame) is sent gzipped: the hall's CPU time includes the inflation, the
  # wall clock also the client's gzip.
  size=$(stat -c %s "$best"); sent="$size bytes"
  [ "$size" -gt 1048576 ] && sent="$size bytes, sent gzipped as $(gzip -c "$best" | wc -c)"
  hruns=$(( runs < 10 ? runs : 10 )); tsum=0; wsum=0
  for i in $(seq $hruns); do
    starthall "one$minutes-$i" taskset -c 0 "$hall" --slots 1
    t0=$(awk '{print $14 + $15 + $16 + $17}' "/proc/$hallpid/stat")
    w0=$(date +%s%N)
    status=$(post "$port" "$best" "run$i")
    w1=$(date +%s%N)
    t1=$(awk '{print $14 + $15 + $16 + $17}' "/proc/$hallpid/stat")
    kill "$hallpid"
    [ "$status" = 201 ] || { echo "hall-bench: the hall answered $status to $(basename "$best")"; exit 1; }
    tsum=$((tsum + t1 - t0)); wsum=$((wsum + w1 - w0))
  done
  hms=$(echo "$tsum * 1000 / $(getconf CLK_TCK) / $hruns" | bc -l)
  wall=$(echo "$wsum / 1000000 / $hruns" | bc -l)
  printf '%2d min: a game of %6d frames (%4.1f min, %s): %7.1f ms of CPU a verification (%6.1f a second on one core, %7.0f frames/s); through the hall %7.1f ms of CPU (%6.1f/s), %7.1f ms on the wall; %d runs, %d through the hall\n' \
    "$minutes" "$n" "$(echo "$n / 3600" | bc -l)" "$sent" "$ms" "$(echo "1000 / $ms" | bc -l)" \
    "$(echo "$n * 1000 / $ms" | bc -l)" "$hms" "$(echo "1000 / ($hms + 0.001)" | bc -l)" "$wall" "$runs" "$hruns"
  rate=$(echo "$n * 1000 / $ms" | bc -l)
done
# The goal is for a 10-minute game; the longest game's rate (the start-up
# spread thinnest) puts one at:
[[ $parts == *1* ]] && printf 'a 10-minute game (36000 frames) at %.0f frames/s: %.2f s of one core (goal: at most 0.2 s)\n' \
  "$rate" "$(echo "36000 / $rate" | bc -l)"

if [[ $parts == *4* ]]; then
  echo "== 4. hostile clients"
  longest=$(ls "$work"/games/*.vxr | sort -t/ -k1 -V | tail -1)
  python3 scripts/hall-hostile.py --hall "$hall" --sim "$sim" --long "$longest" \
    --short "$(ls "$work"/short1/*.vxr | head -1)" --seconds 20
fi
[[ $parts == *2* || $parts == *3* ]] || exit 0
echo "== 2. GET /api/games, 64 connections"
starthall table "$hall"
entered=0
for f in "$work"/short*/*.vxr; do
  [ "$(post "$port" "$f" "bench")" = 201 ] && entered=$((entered + 1))
done
echo "table of $entered entries"
wrk -t2 -c64 -d20s --latency "http://127.0.0.1:$port/api/games" | tee "$work/wrk.txt" |
  grep -E "Requests/sec|99%|Latency |Non-2xx" || true
tablepid=$hallpid

echo "== 3. memory over a ${soak} s soak of submissions and reads"
rss() { awk '/VmRSS/ {print $2}' "/proc/$tablepid/status"; }
echo "start: $(rss) kB"
end=$(( $(date +%s) + soak ))
for w in 1 2 3 4; do
  (while [ "$(date +%s)" -lt "$end" ]; do
     for f in "$work"/short$w/*.vxr "$work"/games/*.vxr; do
       [ "$(date +%s)" -lt "$end" ] || break
       post "$port" "$f" "soak$w" >/dev/null
     done
   done) &
  pids+=($!)
done
wrk -t1 -c8 -d"${soak}s" "http://127.0.0.1:$port/api/games?limit=100" >"$work/soakwrk.txt" &
pids+=($!)
samples=()
while [ "$(date +%s)" -lt "$end" ]; do
  sleep $(( soak / 10 > 0 ? soak / 10 : 1 ))
  samples+=("$(rss)")
done
wait "${pids[@]: -1}" 2>/dev/null || true
echo "resident kB every $(( soak / 10 )) s: ${samples[*]}"
echo "end: $(rss) kB; reads during the soak: $(grep -o '[0-9]* requests in' "$work/soakwrk.txt")"
