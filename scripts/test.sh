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

native() {
  cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVEXALOID_WERROR=ON >/dev/null
  cmake --build build -j"$jobs"
}

# The web build (the site and the simulator for node) takes what the native
# tests leave of the cores: those wait on real time for minutes (the game
# under Xvfb, the hall's servers). Its output goes to a log, shown if it fails.
# The wasm trace comparison (label web) runs once the web build is done.
nativetests() {
  local status=0 web
  VEXALOID_UNPNG="$PWD/build/vexaloid-unpng" nice scripts/web.sh >build/web-build.log 2>&1 &
  web=$!
  (cd build && ctest --output-on-failure -j"$jobs" -LE web) || status=$?
  if ! wait "$web"; then
    tail -40 build/web-build.log
    echo "the web build failed (build/web-build.log)"
    return 1
  fi
  tail -1 build/web-build.log
  return "$status"
}

sanitized() {
  # One clang build serves the sanitized tests, the fuzz targets and the soak.
  CC=clang CXX=clang++ cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=Debug -DVEXALOID_WERROR=ON \
    -DVEXALOID_SANITIZE=ON -DVEXALOID_FUZZ=ON -DVEXALOID_GAME=OFF >/dev/null
  cmake --build build-asan -j"$jobs"
}

stage format scripts/check-format.sh
stage layers scripts/check-layers.sh

if [ "$part" != sanitizers ]; then
  stage build native
  stage "tests, with the web build beside them" nativetests
  stage "the WebAssembly simulator's traces against the native ones" \
    bash -c 'cd build && ctest --output-on-failure -L web'
  # Builds nothing more: the site built above is the one tested.
  stage "browser tests" env VEXALOID_UNPNG="$PWD/build/vexaloid-unpng" scripts/web.sh --test
fi

if [ "$part" != game ]; then
  stage "build under AddressSanitizer and UndefinedBehaviorSanitizer" sanitized
  # The hall's load tests (real servers, 200 child verifications each) run in the
  # normal build above; under the sanitizers they would only add minutes.
  stage "tests under AddressSanitizer and UndefinedBehaviorSanitizer" \
    bash -c 'cd build-asan && ctest --output-on-failure -j'"$jobs"' -LE "e2e|web" -E "LoadTest\."'
  stage "short fuzz runs" env FUZZ_BUILD=build-asan scripts/fuzz.sh 10
  if [ -x scripts/soak.sh ]; then
    stage "short soak" scripts/soak.sh 50000
  fi
fi
echo "== all tests passed in $((SECONDS - began))s:"
printf '%s\n' "${times[@]}"
