#!/usr/bin/env bash
# Builds Vexaloid for the web browser, installing what is missing (scripts/deps.sh
# web: emscripten, node, npm, chromium):
#   scripts/web.sh            the site in build-web/site/ (index.html, .js, .wasm)
#                             and the simulator for node, build-web/vexaloid-sim.js;
#                             fails when the site weighs more than 8 MB
#   scripts/web.sh --sim      only the simulator
#   scripts/web.sh --test     the site, then the browser tests in headless Chromium
#                             (tests/web/browser.test.mjs; touch.test.mjs: a
#                             phone's touch screen; gamepad.test.mjs: a pad;
#                             hall.test.mjs: the hall of fame's pages, with a
#                             vexaloid-hall in VEXALOID_HALL or build/;
#                             store.test.mjs: two tabs and reloads keep the
#                             best score, 2 reloads at each screen;
#                             puppeteer-core from npm)
#   scripts/web.sh --reloads  the site, then store.test.mjs with 10 reloads at
#                             each screen (VEXALOID_RELOADS=N for another count)
#   scripts/web.sh --measure  the site, then its speeds in headless Chromium
#                             (tests/web/measure.mjs): run it on a quiet machine
# VEXALOID_UNPNG=<native build>/vexaloid-unpng saves building the native decoder.
# Serve the site with: cd build-web/site && python3 -m http.server 8000
set -euo pipefail
cd "$(dirname "$0")/.."
mode=${1:-}
case "$mode" in
  "" | --sim | --test | --measure | --reloads) ;;
  *) echo "usage: scripts/web.sh [--sim | --test | --measure | --reloads]" >&2; exit 2 ;;
esac

scripts/deps.sh web

# Debian's emscripten runs its optimiser with node's packages from here.
export NODE_PATH=/usr/share/nodejs
jobs=$(nproc)
launcher=()
if command -v ccache >/dev/null; then
  launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
fi

# The pictures are decoded by the game's own (native) decoder: the one of a
# native build given in VEXALOID_UNPNG, or one built here.
unpng=${VEXALOID_UNPNG:-}
if [ -z "$unpng" ]; then
  cmake -S . -B build-web/native -DCMAKE_BUILD_TYPE=Release -DVEXALOID_GAME=OFF \
    -DBUILD_TESTING=OFF "${launcher[@]}" >/dev/null
  cmake --build build-web/native -j"$jobs" --target vexaloid-unpng >/dev/null
  unpng=$PWD/build-web/native/vexaloid-unpng
fi

emcmake cmake -S . -B build-web/wasm -DCMAKE_BUILD_TYPE=Release -DVEXALOID_WERROR=ON \
  -DVEXALOID_UNPNG="$unpng" "${launcher[@]}" >/dev/null
if [ "$mode" = --sim ]; then
  cmake --build build-web/wasm -j"$jobs" --target vexaloid-sim >/dev/null
  cp build-web/wasm/vexaloid-sim.js build-web/vexaloid-sim.js
  exit 0
fi
cmake --build build-web/wasm -j"$jobs" >/dev/null
cp build-web/wasm/vexaloid-sim.js build-web/vexaloid-sim.js
rm -rf build-web/site
cp -r build-web/wasm/site build-web/site

bytes=$(du -sb build-web/site | cut -f1)
echo "site: build-web/site, $bytes bytes"
ls -l build-web/site
if [ "$bytes" -gt $((8 * 1024 * 1024)) ]; then
  echo "the site weighs more than 8 MB" >&2
  exit 1
fi

case "$mode" in
  --test | --measure | --reloads)
    (cd tests/web && npm ci --no-audit --no-fund --silent)
    if [ "$mode" = --test ]; then
      node tests/web/browser.test.mjs build-web/site
      node tests/web/touch.test.mjs build-web/site
      node tests/web/gamepad.test.mjs build-web/site
      VEXALOID_RELOADS=${VEXALOID_RELOADS:-2} node tests/web/store.test.mjs build-web/site
      # The whole hall is tried where its program is built; else only watching.
      hall=${VEXALOID_HALL:-build/vexaloid-hall}
      [ -x "$hall" ] || hall=""
      node tests/web/hall.test.mjs build-web/site ${hall:+"$hall"}
    elif [ "$mode" = --reloads ]; then
      VEXALOID_RELOADS=${VEXALOID_RELOADS:-10} node tests/web/store.test.mjs build-web/site
    else
      node tests/web/measure.mjs build-web/site
    fi
    ;;
esac
