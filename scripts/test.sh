#!/usr/bin/env bash
# Installs what is missing, builds with warnings as errors, and runs every test:
# the unit and simulator tests, the real game end to end under Xvfb, the web
# build with its browser tests and the WebAssembly simulator's traces against
# the native ones, the whole suite again under AddressSanitizer and
# UndefinedBehaviorSanitizer, short fuzz runs and a short soak. Fails first on
# a file not formatted by .clang-format and on an #include that points to a
# layer above its own. Ends with each stage's time.
#   scripts/test.sh [game | sanitizers]
# runs everything, or one of its two halves (for two machines at once): the
# game's and the web build with their tests; the sanitizer build with its
# tests, the fuzz runs and the soak.
set -euo pipefail
cd "$(dirname "$0")/.."
part=${1:-all}
case "$part" in
  all | game | sanitizers) ;;
  *) echo "usage: scripts/test.sh [game | sanitizers]" >&2; exit 2 ;;
esac
scripts/deps.sh test
[ "$part" = sanitizers ] || scripts/deps.sh web
jobs=$(nproc)

# Each stage's wall-clock time, for the summary at the end.
times=()
began=$SECONDS
stage() {
  local name=$1 t0=$SECONDS
  shift
  echo "== $name"
  "$@"
  times+=("$(printf '%5ds  %s' $((SECONDS - t0)) "$name")")
}

# Builds burn CPU while the game's, the hall's and the browser's tests mostly
# wait on real time: a build runs niced beside them, in its own process group,
# its output in LOG (shown if it fails), its status and time in LOG.status and
# LOG.time. behind LOG [AFTER] CMD... starts it (once AFTER's build is done);
# ahead LOG waits for it and adds its time to the summary.
behindpids=()
behind() {
  local log=$1 after=$2
  shift 2
  set -m
  (
    renice -n 10 -p "$BASHPID" >/dev/null
    while [ -n "$after" ] && [ ! -e "$after.status" ]; do sleep 1; done
    t0=$SECONDS status=0
    [ -z "$after" ] || [ "$(cat "$after.status")" = 0 ] || status=1
    [ "$status" -ne 0 ] || "$@" >"$log" 2>&1 || status=$?
    echo $((SECONDS - t0)) >"$log.time"
    echo "$status" >"$log.status"
  ) &
  behindpids+=($!)
  set +m
}
ahead() {
  local log=$1 name=$2 t0=$SECONDS
  echo "== $name"
  while [ ! -e "$log.status" ]; do sleep 1; done
  times+=("$(printf '%5ds  %s, waited for %ds' "$(cat "$log.time")" "$name" $((SECONDS - t0)))")
  if [ "$(cat "$log.status")" != 0 ]; then
    tail -40 "$log"
    echo "$name failed ($log)"
    return 1
  fi
  tail -1 "$log"
}
# A stage that fails stops the builds still running behind.
stopbehind() {
  local pid
  for pid in "${behindpids[@]}"; do kill -- -"$pid" 2>/dev/null || true; done
}
trap stopbehind EXIT

native() {
  cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVEXALOID_WERROR=ON >/dev/null
  cmake --build build -j"$jobs"
}

sanitized() {
  # One clang build serves the sanitized tests, the fuzz targets and the soak.
  CC=clang CXX=clang++ cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=Debug -DVEXALOID_WERROR=ON \
    -DVEXALOID_SANITIZE=ON -DVEXALOID_FUZZ=ON -DVEXALOID_GAME=OFF >/dev/null
  cmake --build build-asan -j"$jobs"
}

stage format scripts/check-format.sh
stage layers scripts/check-layers.sh

asanlog=""
if [ "$part" != sanitizers ]; then
  stage build native
  # The web build (the site and the simulator for node) and then the sanitizer
  # build take what the tests leave of the cores, from here to the browser tests.
  rm -f build/web-build.log* build/asan-build.log* build/soak.log*
  behind build/web-build.log "" env VEXALOID_UNPNG="$PWD/build/vexaloid-unpng" scripts/web.sh
  beside="the web build"
  if [ "$part" = all ]; then
    asanlog=build/asan-build.log
    behind "$asanlog" build/web-build.log sanitized
    # The soak plays a fixed number of frames: on a busy core it only takes longer.
    [ ! -x scripts/soak.sh ] || behind build/soak.log "$asanlog" scripts/soak.sh 50000
    beside="the web build, then the sanitizer build"
  fi
  stage "tests, with $beside beside them" \
    bash -c 'cd build && ctest --output-on-failure -j'"$jobs"' -LE web'
  ahead build/web-build.log "the web build (beside the tests)"
  # The wasm trace comparison (label web) runs once the web build is done.
  stage "the WebAssembly simulator's traces against the native ones" \
    bash -c 'cd build && ctest --output-on-failure -L web'
  # Builds nothing more: the site built above is the one tested.
  stage "browser tests" env VEXALOID_UNPNG="$PWD/build/vexaloid-unpng" scripts/web.sh --test
fi

if [ "$part" != game ]; then
  if [ -n "$asanlog" ]; then
    ahead "$asanlog" \
      "build under AddressSanitizer and UndefinedBehaviorSanitizer (beside the tests above)"
  else
    stage "build under AddressSanitizer and UndefinedBehaviorSanitizer" sanitized
  fi
  # The hall's load tests (real servers, 200 child verifications each) run in the
  # normal build above; under the sanitizers they would only add minutes.
  stage "tests under AddressSanitizer and UndefinedBehaviorSanitizer" \
    bash -c 'cd build-asan && ctest --output-on-failure -j'"$jobs"' -LE "e2e|web" -E "LoadTest\."'
  # (The fuzz targets are built in build-asan: the soak's check of it is over first.)
  if [ -n "$asanlog" ] && [ -x scripts/soak.sh ]; then
    ahead build/soak.log "short soak (beside the tests above)"
  fi
  stage "short fuzz runs" env FUZZ_BUILD=build-asan scripts/fuzz.sh 10
  if [ -z "$asanlog" ] && [ -x scripts/soak.sh ]; then
    stage "short soak" scripts/soak.sh 50000
  fi
fi
echo "== all tests passed in $((SECONDS - began))s:"
printf '%s\n' "${times[@]}"
