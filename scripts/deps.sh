#!/usr/bin/env bash
# Installs the Debian 12 packages that building (and, with "test", testing;
# with "web", the web build and its browser test; with "hall", the hall of
# fame's server) needs, only when something is missing.
set -euo pipefail
want=(build-essential cmake pkg-config libsdl2-dev libepoxy-dev libpng-dev zlib1g-dev
      libgl1-mesa-dri)
if [ "${1:-}" = package ] || [ "${1:-}" = proof ]; then
  want+=(dpkg-dev lintian)
fi
if [ "${1:-}" = proof ]; then
  want+=(debootstrap xvfb xdotool imagemagick python3)
fi
# The hall of fame: SQLite is its embedded database, Boost.Beast its HTTP
# server, cpp-httplib its tests' client (it brings OpenSSL, whose SHA-256 names
# a replay), nlohmann-json its JSON; libpqxx lets several servers share one
# PostgreSQL table.
hall=(libsqlite3-dev libboost1.81-dev libcpp-httplib-dev nlohmann-json3-dev libpqxx-dev)
if [ "${1:-}" = hall ]; then
  want+=("${hall[@]}")
fi
# Its benchmark and the proxy's trial on loopback.
if [ "${1:-}" = hallbench ]; then
  want+=("${hall[@]}" wrk nginx curl openssl bc)
fi
if [ "${1:-}" = test ]; then
  want+=("${hall[@]}")
  # The hall's tests start throwaway PostgreSQL clusters of their own; its
  # fault test sends requests with curl.
  want+=(postgresql curl)
  want+=(libgtest-dev libbenchmark-dev xvfb xauth xdotool imagemagick x11-utils weston clang
         libclang-rt-14-dev clang-format python3 sox desktop-file-utils appstream man-db)
fi
if [ "${1:-}" = web ]; then
  want+=(emscripten nodejs chromium)
  # Some builds of nodejs (NodeSource's) bring npm, and Debian's npm conflicts with them.
  command -v npm >/dev/null || want+=(npm)
fi
missing=()
for p in "${want[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  sudo=""
  [ "$(id -u)" -ne 0 ] && sudo=sudo
  $sudo apt-get update -qq
  # The security updates carry the current libpng; take them with the rest.
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "${missing[@]}"
fi
