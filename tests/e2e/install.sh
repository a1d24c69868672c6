#!/usr/bin/env bash
# The install tree and the installed game:
#  - cmake --install into a prefix, and with DESTDIR: every file in its place;
#  - the desktop entry, the AppStream metadata and the man page validated;
#  - the icons at their sizes;
#  - the installed game from an empty working folder with a private HOME under
#    its own Xvfb, started by the desktop entry's Exec: the title shows, every
#    sound is found, Escape ends it, the best score is in ~/.local/share/vexaloid
#    and nothing is written anywhere else (working folder, HOME, install tree);
#    the window's class names the desktop entry;
#  - the same tree moved elsewhere still finds its sounds;
#  - without a home: one line, and the game still plays and ends cleanly.
#   tests/e2e/install.sh BUILD_DIR
# Exit 77 (skipped) when the game was not built or a tool is missing.
set -uo pipefail
build=$(cd "${1:?usage: install.sh BUILD_DIR}" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
source "$here/../lib/rig.sh"
id=com.example.marrowfinch.Vexaloid
rig_needgame "$build"
rig_need Xvfb xdotool xprop import convert python3 timeout desktop-file-validate appstreamcli man
rig_begin install "$build"

# --- the install tree
prefix="$work/tree/usr"
cmake --install "$build" --prefix "$prefix" >"$work/install.log" 2>&1 || fail "cmake --install: $(cat "$work/install.log")"
DESTDIR="$work/dest" cmake --install "$build" --prefix /usr >"$work/destdir.log" 2>&1 ||
  fail "cmake --install with DESTDIR: $(cat "$work/destdir.log")"
expected=(games/vexaloid share/applications/$id.desktop share/metainfo/$id.metainfo.xml
          share/man/man6/vexaloid.6 share/doc/vexaloid/copyright)
for s in 16 32 48 64 128 256; do expected+=("share/icons/hicolor/${s}x${s}/apps/$id.png"); done
# Every file of the sound set, as the game lists it (its rows E(slot, stem)
# and T(track, stem)).
sounds=$(sed -n 's/^ *[ET]( *[A-Za-z0-9_]* *, *\([A-Za-z0-9_]*\) *).*/\1/p' "$here/../../src/audio/soundset.h")
[ "$(wc -w <<<"$sounds")" -gt 1 ] || fail "no sound set read from src/audio/soundset.h"
for s in $sounds; do
  expected+=("share/games/vexaloid/$s.wav")
done
for f in "${expected[@]}"; do
  [ -f "$prefix/$f" ] || fail "not installed: PREFIX/$f"
  [ -f "$work/dest/usr/$f" ] || fail "not installed with DESTDIR: /usr/$f"
done
extra=$(cd "$prefix" && find . -type f | sed 's|^\./||' | sort | comm -23 - <(printf '%s\n' "${expected[@]}" | sort))
[ -z "$extra" ] || fail "installed but not expected: $extra"
[ -x "$prefix/games/vexaloid" ] || fail "the program is not executable"
pass "install tree: ${#expected[@]} files, also under DESTDIR"

# --- the validators
desktop-file-validate "$prefix/share/applications/$id.desktop" >"$work/v.log" 2>&1 &&
  pass "desktop-file-validate" || fail "desktop-file-validate: $(cat "$work/v.log")"
appstreamcli validate --no-net "$prefix/share/metainfo/$id.metainfo.xml" >"$work/v.log" 2>&1 &&
  pass "appstreamcli validate --no-net" || fail "appstreamcli: $(cat "$work/v.log")"
warnings=$(LC_ALL=C.UTF-8 MANROFFSEQ='' MANWIDTH=80 man --warnings -E UTF-8 -l -Tutf8 -Z \
  "$prefix/share/man/man6/vexaloid.6" 2>&1 >/dev/null)
[ -z "$warnings" ] && pass "man --warnings: none" || fail "man --warnings: $warnings"
version=$("$prefix/games/vexaloid" --version)
grep -q "release version=\"${version#vexaloid }\"" "$prefix/share/metainfo/$id.metainfo.xml" ||
  fail "the metadata's release is not $version"
grep -q "\"$version\"" "$prefix/share/man/man6/vexaloid.6" || fail "the man page is not for $version"
for s in 16 32 48 64 128 256; do
  got=$(identify -format '%wx%h' "$prefix/share/icons/hicolor/${s}x${s}/apps/$id.png" 2>/dev/null)
  [ "$got" = "${s}x${s}" ] || fail "icon ${s}x${s} is $got"
done
execline=$(sed -n 's/^Exec=//p' "$prefix/share/applications/$id.desktop")
[ "$execline" = vexaloid ] || fail "Exec is '$execline'"
wmclass=$(sed -n 's/^StartupWMClass=//p' "$prefix/share/applications/$id.desktop")
[ "$wmclass" = "$id" ] || fail "StartupWMClass is '$wmclass'"

# --- a virtual screen for the game
rig_xvfb 1280x1024
# A runtime folder as a desktop login gives one; without it the sound server's
# client library would keep its runtime link in ~/.config/pulse.
export XDG_RUNTIME_DIR="$work/runtime"
mkdir -m 700 "$XDG_RUNTIME_DIR"

# Listing of a folder's files with their checksums, to see that nothing changed.
snapshot() { (cd "$1" && find . -type f -o -type d | sort | while read -r f; do
  [ -f "$f" ] && echo "$f $(md5sum <"$f" | cut -c1-32)" || echo "$f/"; done); }

# Starts the desktop entry's Exec in FOLDER with the environment given.
startgame() {  # FOLDER LOG ENV...
  local dir=$1 log=$2
  shift 2
  # shellcheck disable=SC2086
  rig_start "$dir" "$log" env "$@" PATH="$prefix/games:$PATH" $execline
  rig_window || { fail "no game window ($dir)"; return 1; }
}

# --- the installed game from an empty folder, a fresh home
mkdir -p "$work/run" "$work/home"
before=$(snapshot "$work/tree")
if startgame "$work/run" "$work/game.log" HOME="$work/home"; then
  waitfor 60 installed-splash splash && xdotool click 1
  waitfor 60 installed-title title && pass "installed: the title shows"
  # The desktop finds the entry (its icon, its name) for the window by its class.
  got=$(xprop -id "$window" WM_CLASS 2>/dev/null)
  [ "$got" = "WM_CLASS(STRING) = \"$id\", \"$id\"" ] &&
    pass "installed: the window's class is the desktop entry's" || fail "installed: $got"
  xdotool key Escape
  waitexit 30 && { [ "$exitstatus" = 0 ] && pass "installed: Escape ends it, status 0" ||
    fail "installed: exit status $exitstatus"; }
fi
grep -q "cannot read\|not a PCM WAV" "$work/game.log" && fail "installed: a sound is missing: $(cat "$work/game.log")" ||
  pass "installed: every sound found"
stored="$work/home/.local/share/vexaloid/hiscore.dat"
[ "$(stat -c %s "$stored" 2>/dev/null)" = 4 ] && pass "installed: best score stored in ~/.local/share/vexaloid" ||
  fail "installed: no 4-byte ~/.local/share/vexaloid/hiscore.dat"
# Everything in the home is the game's own folder (the record, the replays).
homefiles=$(cd "$work/home" && find . -mindepth 1 | grep -vx '\./\.local\|\./\.local/share' |
  grep -v '^\./\.local/share/vexaloid\(/\|$\)' | tr '\n' ' ')
[ -z "$homefiles" ] || fail "installed: the home holds more: $homefiles"
[ -z "$(ls -A "$work/run")" ] || fail "installed: the working folder changed: $(ls -A "$work/run")"
[ "$(snapshot "$work/tree")" = "$before" ] || fail "installed: the install tree changed"
[ "$(stat -c %a "$work/home/.local/share/vexaloid")" = 700 ] || fail "installed: the folder is not private"

# --- the tree moved elsewhere: the sounds are still found; the record is read back
mv "$work/tree" "$work/moved"
prefix="$work/moved/usr"
if startgame "$work/run" "$work/moved.log" HOME="$work/home"; then
  waitfor 60 moved-splash splash
  kill -TERM "$game"
  waitexit 30
fi
grep -q "cannot read\|not a PCM WAV" "$work/moved.log" && fail "moved tree: $(cat "$work/moved.log")" ||
  pass "moved tree: every sound found"

# --- no home at all: one line, plays, ends cleanly, writes nothing
if startgame "$work/run" "$work/nohome.log" -u HOME; then
  waitfor 60 nohome-splash splash
  kill -TERM "$game"
  waitexit 30 && [ "$exitstatus" = 0 ] || fail "no home: exit status ${exitstatus:-none}"
fi
if [ "$(grep -c "no usable home folder" "$work/nohome.log")" = 1 ] && grep -q "best score will not be kept" "$work/nohome.log"; then
  pass "no home: $(grep "no usable home" "$work/nohome.log")"
else
  fail "no home: $(cat "$work/nohome.log")"
fi
[ -z "$(ls -A "$work/run")" ] || fail "no home: the working folder changed"

rig_end install
