#!/usr/bin/env bash
# Installs what is missing, builds with warnings as errors, and runs every test:
# the unit and simulator tests, the real game end to end under Xvfb, the web
# build with its browser tests and the WebAssembly simulator's traces against
# the native ones, the whole suite again under AddressSanitizer and
# UndefinedBehaviorSanitizer, short fuzz runs and a short soak; where Wine is
# installed and the Windows libraries are built (scripts/windows.sh --libs,
# once), the Windows build and its tests under Wine. Fails first on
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

# CI's builds start from clean, where compiling each library and test program
# as a few large units (VEXALOID_UNITY) takes about half the CPU time.
native() {
  cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVEXALOID_WERROR=ON \
    -DVEXALOID_UNITY=ON >/dev/null
  cmake --build build -j"$jobs"
}

sanitized() {
  # One clang build serves the sanitized tests, the fuzz targets and the soak.
  CC=clang CXX=clang++ cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=Debug -DVEXALOID_WERROR=ON \
    -DVEXALOID_SANITIZE=ON -DVEXALOID_FUZZ=ON -DVEXALOID_GAME=OFF -DVEXALOID_UNITY=ON >/dev/null
  cmake --build build-asan -j"$jobs"
}

# The native tests wait on real time for minutes (the game under Xvfb and
# Wayland, the hall's servers), so the builds that only burn CPU take what the
# tests leave of the cores, niced: the web build (the site and the simulator
# for node), then the sanitizer build. Their output goes to logs, shown if
# they fail. The browser tests, which play in real time, run later with the
# machine to themselves.
besides() {
  renice -n 10 "$BASHPID" >/dev/null
  VEXALOID_UNPNG="$PWD/build/vexaloid-unpng" scripts/web.sh >build/web-build.log 2>&1 ||
    echo web-build >>build/besides-failed
  if [ "$part" != game ]; then
    sanitized >build/sanitized-build.log 2>&1 || echo sanitized-build >>build/besides-failed
  fi
}

# The wasm trace comparison (label web) runs once the web build is done.
nativetests() {
  local status=0 other log
  rm -f build/besides-failed
  besides &
  other=$!
  (cd build && ctest --output-on-failure -j"$jobs" -LE "web|windows") || status=$?
  wait "$other" || true
  if [ -s build/besides-failed ]; then
    while read -r log; do
      tail -40 "build/$log.log"
      echo "the build beside the tests failed (build/$log.log)"
    done <build/besides-failed
    return 1
  fi
  tail -1 build/web-build.log
  return "$status"
}

# The Windows build and its tests under Wine (tests/windows/wine.sh), where
# Wine is installed and the Windows libraries are built: they take a long while
# to build once (scripts/windows.sh), and are kept.
windows() {
  if ! command -v wine >/dev/null && [ ! -x /usr/lib/wine/wine64 ]; then
    echo "skipped: wine64 is not installed (scripts/deps.sh windows installs it)"
  elif [ "$(ls build-win/libs/*.done 2>/dev/null | wc -l)" -lt 3 ]; then
    echo "skipped: the Windows libraries are not built (scripts/windows.sh --libs builds them once)"
  else
    VEXALOID_NATIVE=$PWD/build scripts/windows.sh --test
  fi
}

stage format scripts/check-format.sh
stage layers scripts/check-layers.sh

if [ "$part" != sanitizers ]; then
  stage build native
  if [ "$part" = game ]; then
    stage "tests, with the web build beside them" nativetests
  else
    stage "tests, with the web and sanitizer builds beside them" nativetests
  fi
  stage "the WebAssembly simulator's traces against the native ones" \
    bash -c 'cd build && ctest --output-on-failure -L web'
  # Builds nothing more: the site built above is the one tested.
  stage "browser tests" env VEXALOID_UNPNG="$PWD/build/vexaloid-unpng" scripts/web.sh --test
  stage "the Windows build under Wine" windows
fi

if [ "$part" != game ]; then
  # Built beside the native tests above, unless only this half runs.
  if [ "$part" = sanitizers ]; then
    stage "build under AddressSanitizer and UndefinedBehaviorSanitizer" sanitized
  fi
  # The hall's load tests (real servers, 200 child verifications each) run in the
  # normal build above; under the sanitizers they would only add minutes.
  stage "tests under AddressSanitizer and UndefinedBehaviorSanitizer" \
    bash -c 'cd build-asan && ctest --output-on-failure -j'"$jobs"' -LE "e2e|web|windows" -E "LoadTest\."'
  stage "short fuzz runs" env FUZZ_BUILD=build-asan scripts/fuzz.sh 10
  if [ -x scripts/soak.sh ]; then
    stage "short soak" scripts/soak.sh 50000
  fi
fi
echo "== all tests passed in $((SECONDS - began))s:"
printf '%s\n' "${times[@]}"
