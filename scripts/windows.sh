#!/usr/bin/env bash
# Builds Vexaloid for 64-bit Windows on this Debian machine, installing what is
# missing (scripts/deps.sh windows: mingw-w64, meson, Wine, zip):
#   scripts/windows.sh          the libraries, vexaloid.exe and vexaloid-sim.exe
#                               (build-win/game), and the download,
#                               dist/vexaloid-VERSION-windows-x86_64.zip
#   scripts/windows.sh --libs   only the libraries
#   scripts/windows.sh --test   the same, then the tests under Wine
#                               (tests/windows/wine.sh)
# The libraries the game links that Debian has no Windows build of (SDL2,
# libpng, libepoxy, libcurl; Debian's libz-mingw-w64-dev brings zlib) are built static
# from Debian's own source packages, fetched with apt-get source through a
# private sources list and lists folder (build-win/apt): the machine's apt
# setup is not touched. Built once, they
# stay in build-win/libs, one stamp a library; delete that folder to build
# them again. VEXALOID_NATIVE=<native build> saves building the native sound
# synthesiser.
set -euo pipefail
cd "$(dirname "$0")/.."
mode=${1:-}
case "$mode" in
  "" | --libs | --test) ;;
  *) echo "usage: scripts/windows.sh [--libs | --test]" >&2; exit 2 ;;
esac

scripts/deps.sh windows

root=$PWD
out=$root/build-win
libs=$out/libs
prefix=$libs/prefix
triple=x86_64-w64-mingw32
toolchain=$root/cmake/mingw-w64.cmake
jobs=$(nproc)
export VEXALOID_WIN_PREFIX=$prefix
# Only the Windows libraries' .pc files, never the machine's.
export PKG_CONFIG_LIBDIR=$prefix/lib/pkgconfig
export PKG_CONFIG_PATH=
mkdir -p "$libs/src" "$prefix"

# The source packages, as Debian names them. zlib is not among them: Debian
# builds it for Windows (libz-mingw-w64-dev, static archive included).
sources=(libpng1.6 libsdl2 libepoxy curl)

# A private apt: Debian 12's source lists from the mirror the machine uses,
# its own lists and cache folders.
apt_private=()
aptsetup() {
  local apt=$out/apt mirror security
  mkdir -p "$apt/lists/partial" "$apt/cache/archives/partial"
  # The machine's mirror of Debian and of its security updates.
  mirror=$(grep -rhoE 'https?://[^ ]+/debian/?( |$)' /etc/apt/sources.list /etc/apt/sources.list.d/ \
    2>/dev/null | head -1 | tr -d ' ' || true)
  security=$(grep -rhoE 'https?://[^ ]+/debian-security/?( |$)' /etc/apt/sources.list \
    /etc/apt/sources.list.d/ 2>/dev/null | head -1 | tr -d ' ' || true)
  mirror=${mirror:-http://deb.debian.org/debian}
  security=${security:-http://deb.debian.org/debian-security}
  cat >"$apt/sources.list" <<EOF
deb-src [signed-by=/usr/share/keyrings/debian-archive-keyring.gpg] ${mirror%/} bookworm main
deb-src [signed-by=/usr/share/keyrings/debian-archive-keyring.gpg] ${security%/} bookworm-security main
EOF
  apt_private=(-o Dir::Etc::SourceList="$apt/sources.list" -o Dir::Etc::SourceParts=-
    -o Dir::State::Lists="$apt/lists" -o Dir::Cache="$apt/cache"
    -o Dir::Cache::pkgcache= -o Dir::Cache::srcpkgcache=
    -o APT::Sandbox::User=root -o Debug::NoLocking=1)
  echo "== Debian 12's source lists, from ${mirror%/}"
  apt-get "${apt_private[@]}" update -qq
}

# The unpacked source of a package, with Debian's patches applied; its version
# in $version. The newest version the lists name that the mirror serves: a
# mirror may lag behind its own lists by a security update. A mirror that
# lacks a version's Debian part but has its .dsc and upstream tarball gives
# the upstream source as it is (unpatched: said in one line).
fetch() {  # PACKAGE
  local pkg=$1 want dir=$libs/src/$pkg
  [ ${#apt_private[@]} -gt 0 ] || aptsetup
  rm -rf "${dir:?}"
  mkdir -p "$dir"
  version=
  for want in $(apt-cache "${apt_private[@]}" showsrc "$pkg" | sed -n 's/^Version: //p' |
    sort -u -r -V); do
    if (cd "$dir" && apt-get "${apt_private[@]}" source -qq "$pkg=$want" >"$dir.log" 2>&1); then
      srcdir=$(find "$dir" -mindepth 1 -maxdepth 1 -type d | head -1)
      version=$(cd "$srcdir" && dpkg-parsechangelog -S Version)
      return 0
    fi
    rm -rf "${dir:?}"/*
    if upstream "$pkg" "$want"; then
      version=$want
      return 0
    fi
    echo "($pkg $want is not on the mirror)"
    rm -rf "${dir:?}"/*
  done
  [ -f "$dir.log" ] && sed 's/^/  /' "$dir.log" >&2
  echo "windows.sh: no usable source of $pkg: the lists name no version whose .dsc and" \
    "upstream tarball the mirror serves (apt's messages above, if any)" >&2
  exit 1
}

# PACKAGE VERSION: the source package's files the mirror has, each checked
# against the signed lists by apt, then the upstream tarball the .dsc names,
# checked against the .dsc, unpacked as $srcdir. Fails without a .dsc or
# upstream tarball.
upstream() {
  local pkg=$1 want=$2 dir=$libs/src/$1 uri file size hash dsc orig sum
  while read -r uri file size hash; do
    (cd "$dir" && /usr/lib/apt/apt-helper "${apt_private[@]}" download-file "${uri//\'/}" \
      "$file" "$hash" >>"$dir.log" 2>&1) || rm -f "$dir/$file"
  done < <(apt-get "${apt_private[@]}" source --print-uris -qq "$pkg=$want" | grep "^'")
  dsc=$(find "$dir" -maxdepth 1 -name '*.dsc' | head -1)
  [ -n "$dsc" ] || return 1
  # The upstream tarball: the .dsc's file that is neither Debian's part nor a signature.
  read -r sum orig < <(sed -n '/^Checksums-Sha256:/,/^[^ ]/s/^ \([0-9a-f]\{64\}\) [0-9]* /\1 /p' "$dsc" |
    grep -E '\.orig\.tar\.[a-z0-9]+$|[^.]\.tar\.[a-z0-9]+$' | grep -v -e '\.debian\.tar' -e '\.asc$' | head -1)
  [ -n "${orig:-}" ] && [ -f "$dir/$orig" ] || return 1
  if ! echo "$sum  $dir/$orig" | sha256sum -c --quiet - >>"$dir.log" 2>&1; then
    echo "windows.sh: $orig does not match its checksum in $(basename "$dsc")" >&2
    return 1
  fi
  mkdir "$dir/src"
  tar -xf "$dir/$orig" -C "$dir/src"
  srcdir=$(find "$dir/src" -mindepth 1 -maxdepth 1 -type d | head -1)
  [ -n "$srcdir" ] || return 1
  echo "($pkg $want: Debian's part is not on the mirror; building its upstream source $orig, checked against the .dsc, without Debian's patches)"
}

# Configures, builds and installs a CMake project; "--target T" first in ARGS
# builds only T and installs nothing.
crosscmake() {  # SOURCE BUILD [--target T] ARGS...
  local src=$1 build=$2 target=()
  shift 2
  if [ "${1:-}" = --target ]; then
    target=(--target "$2")
    shift 2
  fi
  rm -rf "$build"
  cmake -S "$src" -B "$build" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix" \
    -DCMAKE_POLICY_DEFAULT_CMP0074=NEW "$@" >"$build.log" 2>&1 ||
    { tail -30 "$build.log"; return 1; }
  nice -n 15 cmake --build "$build" -j"$jobs" "${target[@]}" >>"$build.log" 2>&1 ||
    { tail -30 "$build.log"; return 1; }
  [ ${#target[@]} -gt 0 ] && return 0
  cmake --install "$build" >>"$build.log" 2>&1 || { tail -30 "$build.log"; return 1; }
}

# libpng: the game's pictures and screenshots.
build_libpng() {
  crosscmake "$srcdir" "$libs/build-libpng" -DPNG_SHARED=OFF -DPNG_STATIC=ON -DPNG_TESTS=OFF \
    -DPNG_EXECUTABLES=OFF -DZLIB_LIBRARY=/usr/$triple/lib/libz.a -DZLIB_INCLUDE_DIR=/usr/$triple/include
  cp "$srcdir/LICENSE" "$prefix/licence-libpng.txt"
}

# SDL2: the window, input, game controllers (XInput, raw input) and sound
# (WASAPI, DirectSound) on Windows.
build_libsdl2() {
  crosscmake "$srcdir" "$libs/build-sdl2" -DSDL_SHARED=OFF -DSDL_STATIC=ON -DSDL_TEST=OFF \
    -DSDL_STATIC_PIC=OFF
  cp "$srcdir/LICENSE.txt" "$prefix/licence-sdl2.txt"
}

# libepoxy: the OpenGL entry points (through WGL on Windows). A meson project;
# meson's cross file names the same compilers as the toolchain file.
build_libepoxy() {
  local build=$libs/build-epoxy cross=$libs/meson-cross.txt
  cat >"$cross" <<EOF
[binaries]
c = '$triple-gcc-posix'
cpp = '$triple-g++-posix'
ar = '$triple-gcc-ar-posix'
strip = '$triple-strip'
windres = '$triple-windres'
pkg-config = 'pkg-config'

[host_machine]
system = 'windows'
cpu_family = 'x86_64'
cpu = 'x86_64'
endian = 'little'
EOF
  rm -rf "$build"
  meson setup "$build" "$srcdir" --cross-file "$cross" --prefix "$prefix" --libdir lib \
    --buildtype release -Ddefault_library=static -Dtests=false -Ddocs=false -Degl=no \
    -Dglx=no -Dx11=false >"$build.log" 2>&1 || { tail -30 "$build.log"; return 1; }
  nice -n 15 ninja -C "$build" -j"$jobs" install >>"$build.log" 2>&1 || { tail -30 "$build.log"; return 1; }
  cp "$srcdir/COPYING" "$prefix/licence-libepoxy.txt"
}

# libcurl: the hall of fame's client. HTTP(S) only, TLS through Windows' own
# Schannel (no OpenSSL to build or ship), no compression of its own (the game
# gzips with zlib), no curl program.
build_curl() {
  crosscmake "$srcdir" "$libs/build-curl" -DBUILD_SHARED_LIBS=OFF -DBUILD_CURL_EXE=OFF \
    -DBUILD_TESTING=OFF -DENABLE_MANUAL=OFF -DHTTP_ONLY=ON -DCURL_USE_SCHANNEL=ON \
    -DCURL_USE_OPENSSL=OFF -DCURL_USE_LIBSSH2=OFF -DUSE_LIBIDN2=OFF -DUSE_NGHTTP2=OFF \
    -DCURL_ZLIB=OFF -DCURL_BROTLI=OFF -DCURL_ZSTD=OFF -DCURL_DISABLE_LDAP=ON \
    -DENABLE_UNIX_SOCKETS=OFF
  cp "$srcdir/COPYING" "$prefix/licence-curl.txt"
}

t0=$SECONDS
for pkg in "${sources[@]}"; do
  stamp=$libs/$pkg.done
  if [ -f "$stamp" ]; then
    echo "== $pkg $(cat "$stamp"): built before"
    continue
  fi
  fetch "$pkg"
  echo "== $pkg $version: building for Windows"
  case "$pkg" in
    libpng1.6) build_libpng ;;
    libsdl2) build_libsdl2 ;;
    libepoxy) build_libepoxy ;;
    curl) build_curl ;;
  esac
  echo "$version" >"$stamp"
done
echo "== the libraries: $((SECONDS - t0)) s"
[ "$mode" = --libs ] && exit 0

launcher=()
if command -v ccache >/dev/null; then
  launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
fi

# The sound set is made by the native synthesiser, the same bytes as on Linux;
# the tests compare with the native simulator. Both from the native build in
# VEXALOID_NATIVE, or built here.
native=${VEXALOID_NATIVE:-}
if [ -z "$native" ]; then
  native=$out/native
  cmake -S . -B "$native" -DCMAKE_BUILD_TYPE=Release -DVEXALOID_GAME=OFF -DVEXALOID_HALL=OFF \
    -DBUILD_TESTING=OFF -DVEXALOID_UNITY=ON "${launcher[@]}" >/dev/null
  nice -n 15 cmake --build "$native" -j"$jobs" --target vexaloid-sndgen vexaloid-sim sounds >/dev/null
fi
native=$(cd "$native" && pwd)

t0=$SECONDS
echo "== vexaloid.exe and vexaloid-sim.exe"
game=$out/game
# Release at -O2, as the Linux builds optimise (GCC 12's -O3 also warns about
# std::string's own copies, a known false -Wrestrict).
cmake -S . -B "$game" -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_CXX_FLAGS_RELEASE="-O2 -DNDEBUG" -DCMAKE_C_FLAGS_RELEASE="-O2 -DNDEBUG" \
  -DVEXALOID_WERROR=ON -DVEXALOID_GAME=ON -DVEXALOID_HALL=OFF -DBUILD_TESTING=OFF -DVEXALOID_UNITY=ON \
  -DVEXALOID_SNDGEN="$native/vexaloid-sndgen" "${launcher[@]}" \
  -DZLIB_LIBRARY_RELEASE=/usr/$triple/lib/libz.a -DZLIB_INCLUDE_DIR=/usr/$triple/include >"$game.log" 2>&1 ||
  { tail -30 "$game.log"; exit 1; }
nice -n 15 cmake --build "$game" -j"$jobs" --target vexaloid vexaloid-sim sounds >>"$game.log" 2>&1 ||
  { grep -B2 -A12 -m3 'error' "$game.log" | head -60; exit 1; }
echo "== the programs: $((SECONDS - t0)) s"
# Static means the programs ask Windows for its own DLLs only (CMake's Windows
# rules prefer import libraries: zlib's libz.dll.a was once linked by mistake).
for exe in vexaloid.exe vexaloid-sim.exe; do
  extra=$("$triple-objdump" -p "$game/$exe" | sed -n 's/^\s*DLL Name: //p' | tr A-Z a-z |
    grep -vxE '(advapi32|gdi32|imm32|kernel32|msvcrt|ole32|oleaut32|setupapi|shell32|user32|version|winmm|opengl32|dinput8|uuid|winspool|comdlg32|ws2_32|crypt32|bcrypt|secur32|iphlpapi|normaliz)\.dll' || true)
  if [ -n "$extra" ]; then
    echo "windows.sh: $exe needs DLLs Windows does not have: $extra" >&2
    exit 1
  fi
done

# The download: the programs, the sound set in data\ (which makes the unpacked
# folder the game's portable home), how to play and the licences, with
# Windows' line ends for Notepad.
version=$(sed -n 's/^project(vexaloid VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
name=vexaloid-$version-windows-x86_64
stage=$out/$name
rm -rf "$stage"
mkdir -p "$stage/data" "$stage/licences" dist
cp "$game/vexaloid.exe" "$game/vexaloid-sim.exe" "$stage/"
"$triple-strip" "$stage/vexaloid.exe" "$stage/vexaloid-sim.exe"
cp "$game"/data/*.wav "$stage/data/"
crlf() { sed 's/$/\r/' "$1" >"$2"; }
crlf desktop/windows/how-to-play.txt "$stage/how-to-play.txt"
crlf desktop/copyright "$stage/licences/vexaloid.txt"
crlf "$prefix/licence-sdl2.txt" "$stage/licences/SDL2.txt"
crlf "$prefix/licence-libpng.txt" "$stage/licences/libpng.txt"
crlf "$prefix/licence-libepoxy.txt" "$stage/licences/libepoxy.txt"
crlf "$prefix/licence-curl.txt" "$stage/licences/curl.txt"
crlf /usr/share/doc/libz-mingw-w64-dev/copyright "$stage/licences/zlib.txt"
# The runtime the compiler links in: mingw-w64's (winpthreads) and GCC's.
crlf /usr/share/doc/mingw-w64-common/copyright "$stage/licences/mingw-w64-runtime.txt"
crlf /usr/share/doc/gcc-mingw-w64-base/copyright "$stage/licences/gcc-runtime.txt"
rm -f "dist/$name.zip"
# Fixed dates, so the same build makes the same zip.
find "$stage" -exec touch -h -d "$(sed -n 's/^set(VEXALOID_RELEASE_DATE \(.*\))/\1/p' CMakeLists.txt) 12:00" {} +
(cd "$out" && find "$name" | LC_ALL=C sort | zip -X -q -9 "$root/dist/$name.zip" -@)
echo "== dist/$name.zip: $(stat -c %s "dist/$name.zip") bytes"

if [ "$mode" = --test ]; then
  bash tests/windows/wine.sh "$native" "$game"
fi
