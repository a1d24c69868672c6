#!/usr/bin/env bash
# Builds the libFuzzer targets with clang (AddressSanitizer and
# UndefinedBehaviorSanitizer) in build-fuzz and runs each for SECONDS seconds
# (default 60), as many at once as there are cores, starting from the kept cases in
# tools/fuzz/corpus/<target>/.
# New interesting inputs go to build-fuzz/corpus/<target>/, crashes to
# build-fuzz/crashes/; a crash, a sanitizer finding (every one stops the run)
# or an input running past its time fails the script. FUZZ_BUILD picks the folder,
# FUZZ_JOBS how many targets run at once.
#   scripts/fuzz.sh 10       # the test command's short run
#   scripts/fuzz.sh 3600     # a long run: an hour per target
# The replay target runs the game on each replay it accepts (up to 6,000
# frames, from the kept recordings that reach the pause, the bonus round and
# the game over): its inputs may be as long as those (256 KB), each has 60 s,
# and the game's verdicts on standard output are dropped.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
build=${FUZZ_BUILD:-build-fuzz}
targets=(wav settings hiscore png script replay)
# A build folder already configured for the fuzz targets (the test command's
# sanitizer build) is used as it is, so its objects are not built twice.
if ! grep -q '^VEXALOID_FUZZ:BOOL=ON' "$build/CMakeCache.txt" 2>/dev/null; then
  CC=clang CXX=clang++ cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVEXALOID_WERROR=ON \
    -DVEXALOID_FUZZ=ON -DVEXALOID_GAME=OFF -DBUILD_TESTING=OFF >/dev/null
fi
cmake --build "$build" -j"$(nproc)" --target "${targets[@]/#/fuzz_}" >/dev/null
mkdir -p "$build/crashes"
# One target a core at once (FUZZ_JOBS, default every core): each keeps its own
# SECONDS on a core of its own, and the run takes a share of the time.
fuzzjobs=${FUZZ_JOBS:-$(nproc)}
fuzzone() {  # TARGET: runs it, leaves its status in its log folder
  local t=$1 log="$build/fuzz_$1.log" status=0
  mkdir -p "$build/corpus/$t"
  local limits=(-max_len=65536 -timeout=60)
  [ "$t" = replay ] && limits=(-max_len=262144 -timeout=60 -close_fd_mask=1)
  "$build/tools/fuzz/fuzz_$t" -max_total_time="$seconds" -print_final_stats=1 "${limits[@]}" \
    -rss_limit_mb=2048 -artifact_prefix="$build/crashes/${t}-" \
    "$build/corpus/$t" "tools/fuzz/corpus/$t" >"$log" 2>&1 || status=$?
  echo "$status" >"$log.status"
}
# Every target runs for the same time: they go in rounds of FUZZ_JOBS.
n=0
for t in "${targets[@]}"; do
  fuzzone "$t" &
  n=$((n + 1))
  [ $((n % fuzzjobs)) -ne 0 ] || wait
done
wait
failed=()
for t in "${targets[@]}"; do
  log="$build/fuzz_$t.log"
  status=$(cat "$log.status" 2>/dev/null || echo "?")
  runs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$log" | grep -o '[0-9]*$' || echo "?")
  cov=$(grep -o 'cov: [0-9]*' "$log" | tail -1 || true)
  if [ "$status" != 0 ]; then
    echo "fuzz_$t: FAILED after $runs runs (status $status); see $log and $build/crashes/"
    grep -E 'ERROR|runtime error|SUMMARY' "$log" | head -5 || true
    failed+=("$t")
  else
    echo "fuzz_$t: $runs runs in ${seconds}s, $cov, no crash"
  fi
done
[ ${#failed[@]} -eq 0 ] || { echo "fuzzing found crashes in: ${failed[*]}" >&2; exit 1; }
