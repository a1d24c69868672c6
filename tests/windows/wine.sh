#!/usr/bin/env bash
# The Windows programs under Wine, against the Linux ones:
#  1. vexaloid-sim.exe writes the Linux simulator's traces byte for byte
#     (autopilot runs of thousands of frames on a few seeds, the checked-in
#     replays), and verifies the checked-in real game;
#  2. a replay recorded by either simulator verifies with the other;
#  3. vexaloid.exe on its own virtual X server: splash and title (screenshots
#     checked as the end-to-end test checks them), a click starts a game,
#     Escape ends it with the best score in data\ beside the program (the
#     zip's portable mode), its recorded game verifying with the Linux
#     simulator; started again, the best score is there; without data\
#     beside it, in %APPDATA%\Vexaloid.
#  4. vexaloid.exe enters the game it recorded in a hall of fame run by the
#     Linux build (NATIVE_BUILD/vexaloid-hall; left out when not built);
#  5. and in another over https, through Windows' own TLS (left out without
#     openssl).
#   tests/windows/wine.sh NATIVE_BUILD WINDOWS_BUILD
# (scripts/windows.sh --test builds both and runs it.) Exit 77 (skipped, one
# line) when Wine or the Windows build is missing. Screenshots are kept in
# WINDOWS_BUILD/wine-shots/.
set -uo pipefail
native=$(cd "${1:?usage: wine.sh NATIVE_BUILD WINDOWS_BUILD}" && pwd)
winbuild=$(cd "${2:?usage: wine.sh NATIVE_BUILD WINDOWS_BUILD}" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
src=$(cd "$here/../.." && pwd)
source "$here/../lib/rig.sh"
# Debian's wine64 alone installs the loader, without the "wine" command.
wine=$(command -v wine || echo /usr/lib/wine/wine64)
[ -x "$wine" ] || skip "wine64 is not installed: the Windows tests are skipped"
[ -f "$winbuild/vexaloid-sim.exe" ] ||
  skip "$winbuild holds no Windows build (scripts/windows.sh makes it)"
[ -x "$native/vexaloid-sim" ] || skip "$native/vexaloid-sim is not built"
rig_need Xvfb xdotool import convert python3 timeout curl
rig_begin wine "$winbuild"

# A Wine prefix of the tests' own, quiet, without the .NET and HTML engines it
# would offer to download; made once (it takes a while) and kept beside the
# build, the game's %APPDATA% folder emptied for each run.
export WINEPREFIX="$winbuild/wine-prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" \
  WINEARCH=win64
rig_xvfb 1280x1024
if [ ! -f "$WINEPREFIX/system.reg" ]; then
  echo "making the Wine prefix $WINEPREFIX"
  "$wine" wineboot -i >"$work/wineboot.log" 2>&1
  wineserver -w
fi
appdata=$(find "$WINEPREFIX/drive_c/users" -maxdepth 3 -type d -name Roaming | head -1)
[ -n "$appdata" ] || skip "Wine made no user profile ($(tail -1 "$work/wineboot.log" 2>/dev/null))"
rm -rf "${appdata:?}/Vexaloid"

# The two sides' run folders, each with the Linux build's sound set (the cross
# build's is made by the same native synthesiser: the same bytes).
for side in linux windows; do
  mkdir -p "$work/$side/data"
  cp "$native"/data/*.wav "$work/$side/data/"
done
for f in "$native"/data/*.wav; do
  cmp -s "$f" "$winbuild/data/$(basename "$f")" || fail "sound set: $(basename "$f") differs"
done
cp "$winbuild/vexaloid-sim.exe" "$work/windows/"
winsim() { (cd "$work/windows" && "$wine" ./vexaloid-sim.exe "$@"); }
linsim() { (cd "$work/linux" && "$native/vexaloid-sim" "$@"); }

# --- 1. The same traces
echo "== traces"
compare() {  # NAME ARGS...
  local name=$1
  shift
  linsim "$@" --trace "$work/$name.linux" &
  local linux=$!
  winsim "$@" --trace "$work/$name.windows"
  wait "$linux"
  if [ -s "$work/$name.linux" ] && cmp -s "$work/$name.linux" "$work/$name.windows"; then
    pass "$name: $(wc -l <"$work/$name.linux") lines, $(wc -c <"$work/$name.linux") bytes the same"
  else
    fail "$name: the traces differ"
    cmp "$work/$name.linux" "$work/$name.windows" | head -1
    diff <(head -c 2000000 "$work/$name.linux") <(head -c 2000000 "$work/$name.windows") | head -6
  fi
}
compare autopilot-seed1 --seed 1 --frames 6000 --autopilot --entities
compare autopilot-seed7 --seed 7 --frames 3000 --autopilot --entities --check
compare autopilot-seed90210 --seed 90210 --frames 5000 --autopilot --entities --draws
# Every checked-in input script with its own seed and length (an altered copy
# names none: it is its original's, checked there).
for script in "$src"/tests/replays/*.txt; do
  seed=$(sed -n 's/^#! seed //p' "$script")
  frames=$(sed -n 's/^#! frames //p' "$script")
  [ -n "$seed" ] && [ -n "$frames" ] || continue
  compare "replay-$(basename "$script" .txt)" --seed "$seed" --frames "$frames" \
    --input "$script" --entities --draws
done
for vxr in "$src"/tests/replays/*.vxr; do
  compare "real-$(basename "$vxr" .vxr)" --replay "$vxr" --entities
  out=$(winsim --replay "$vxr" | tr -d '\r')
  [[ "$out" == "replay ok: "* ]] && pass "$(basename "$vxr") verifies on Windows: $out" ||
    fail "$(basename "$vxr") on Windows: '$out'"
done

# --- 2. A replay recorded on one side verifies on the other
echo "== replays across"
verify() {  # RECORDED-BY VERIFIER FILE
  local out
  if [ "$2" = windows ]; then out=$(winsim --replay "$3" | tr -d '\r'); else out=$(linsim --replay "$3"); fi
  [[ "$out" == "replay ok: "* ]] && pass "recorded by $1, verified by $2: $out" ||
    fail "recorded by $1, verified by $2: '$out'"
}
for side in linux windows; do
  rm -rf "$work/rec-$side"
  mkdir -p "$work/rec-$side"
done
# Long enough for the autopilot to finish games (the one still going at the
# end stays unnamed).
linsim --seed 5 --frames 12000 --autopilot --record "$work/rec-linux" >/dev/null &
linux=$!
winsim --seed 5 --frames 12000 --autopilot --record "$work/rec-windows" >/dev/null
wait "$linux"
for side in linux windows; do
  n=0
  for rec in "$work/rec-$side"/*.vxr; do
    [ -f "$rec" ] || continue
    n=$((n + 1))
    if [ "$side" = linux ]; then verify linux windows "$rec"; else verify windows linux "$rec"; fi
  done
  [ "$n" -gt 0 ] || fail "the $side simulator recorded no replay"
done
# Named by the clock, alike in content: the same games, the same bytes.
sums() { (cd "$1" && cat -- *.vxr 2>/dev/null | wc -c; md5sum -- *.vxr 2>/dev/null | cut -d' ' -f1 | sort); }
[ "$(sums "$work/rec-linux")" = "$(sums "$work/rec-windows")" ] &&
  pass "the two simulators recorded the same replays, byte for byte" ||
  fail "the two simulators recorded different replays"

# --- 3. The game itself
read -r screenw screenh < <(xdotool getdisplaygeometry)
k=$((screenw / 640 < screenh / 480 ? screenw / 640 : screenh / 480))
ox=$(((screenw - 640 * k) / 2))
oy=$(((screenh - 480 * k) / 2))
pointat() { xdotool mousemove $((ox + $1 * k + k / 2)) $((oy + $2 * k + k / 2)); }
le32() { od -An -t d4 -N4 "$1" | tr -d ' '; }
# Play has begun once the ship follows the pointer.
shipfollows() {
  pointat 200 440
  sleep 0.05
  shot play
  check play ship 200 440 >"$work/check.log"
}
# NAME FROM EXE: the game started in folder FROM, at its title after the
# splash and a click (screenshots NAME-splash, NAME-title; the log NAME.log).
totitle() {
  local name=$1 from=$2 exe=$3
  rig_start "$from" "$work/$name.log" "$wine" "$exe"
  # Wine's first window takes a while: the wait is on the window itself.
  if ! rig_window '^Vexaloid$' 120; then
    # What there was instead, for the next time it happens.
    fail "$name: no game window; windows: $(xdotool search --name . getwindowname %@ 2>/dev/null |
      sort -u | tr '\n' '|'); the program $(kill -0 "$game" 2>/dev/null && echo runs || echo ended);" \
      "its log: $(grep -v -e '^ALSA lib' "$work/$name.log" | tail -3 | tr '\n' '|')"
    # Killing Wine's loader leaves the program to Wine: end them all.
    kill -9 "$game" 2>/dev/null
    game=""
    wineserver -k
    return 1
  fi
  xdotool windowfocus "$window" 2>/dev/null
  pointat 320 240
  waitfor 60 "$name-splash" splash || return 1
  xdotool click 1
  waitfor 30 "$name-title" title
}
# NAME: Escape ends the program, with status 0.
quit() {
  xdotool key Escape
  if waitexit 60; then
    [ "$exitstatus" = 0 ] && pass "$1: Escape ended the program, status 0" ||
      fail "$1: exit status $exitstatus"
    wineserver -w
  else
    wineserver -k
  fi
}
# MODE FROM EXE: the game started in folder FROM, a click starting a game, a
# sweep firing, then Escape.
playgame() {
  local mode=$1 from=$2 exe=$3
  totitle "$mode" "$from" "$exe" || return 1
  xdotool click 1
  if waituntil 30 shipfollows; then
    keep play
    pass "$mode: a click started a game: $(tr '\n' ' ' <"$work/check.log")"
  else
    keep play
    fail "$mode: after the click the ship never followed the pointer"
  fi
  local end=$((SECONDS + 8)) i=0
  while [ $SECONDS -lt $end ]; do
    pointat $((120 + (i * 37) % 400)) 430
    xdotool click 1
    sleep 0.07
    i=$((i + 1))
  done
  quit "$mode"
}
# WHERE FOLDER: the best score is there, four bytes, and the game it came from
# verifies with the Linux simulator.
stored() {
  local where=$1 dir=$2 best replay out
  if [ "$(stat -c %s "$dir/hiscore.dat" 2>/dev/null)" != 4 ]; then
    fail "$where: no 4-byte hiscore.dat in $dir ($(ls -A "$dir" 2>&1 | tr '\n' ' '))"
    return
  fi
  best=$(le32 "$dir/hiscore.dat")
  pass "$where: best score $best stored in $dir/hiscore.dat"
  replay=$(ls "$dir"/replays/*.vxr 2>/dev/null | tail -1)
  if [ -z "$replay" ]; then
    fail "$where: no recorded game in $dir/replays"
    return
  fi
  out=$(linsim --replay "$replay")
  [[ "$out" == "replay ok: "* ]] && pass "$where: the game recorded on Windows verifies on Linux: $out" ||
    fail "$where: the recorded game on Linux: '$out'"
}

# MODE FROM EXE DIR: started again, the game has the best score it stored in
# DIR: it shows the title and, ended with Escape, stores that best again (a
# game that had lost it would store 0).
startagain() {
  local mode=$1 from=$2 exe=$3 dir=$4 best
  best=$(le32 "$dir/hiscore.dat")
  totitle "$mode-again" "$from" "$exe" || return 1
  quit "$mode-again"
  [ "$(le32 "$dir/hiscore.dat")" = "$best" ] &&
    pass "$mode: started again, the best score $best was there and is stored again" ||
    fail "$mode: started again, hiscore.dat holds $(le32 "$dir/hiscore.dat"), not $best"
}

if [ ! -f "$winbuild/vexaloid.exe" ]; then
  # A build without the game (VEXALOID_GAME=OFF) has only the simulator.
  fail "$winbuild/vexaloid.exe is not built: the game was not tried"
  rig_end "Windows (Wine)"
fi
echo "== the game, unzipped (data\\ beside it)"
dir="$work/portable"
mkdir -p "$dir/data"
cp "$winbuild/vexaloid.exe" "$dir/"
cp "$native"/data/*.wav "$dir/data/"
# Started from elsewhere, as a shortcut may: the program's own folder decides.
mkdir -p "$work/elsewhere"
if playgame portable "$work/elsewhere" "$dir/vexaloid.exe"; then
  stored portable "$dir/data"
  [ -s "$dir/data/hiscore.dat" ] && startagain portable "$work/elsewhere" "$dir/vexaloid.exe" "$dir/data"
  [ ! -e "$appdata/Vexaloid" ] && pass "portable: nothing written to %APPDATA%" ||
    fail "portable: %APPDATA%\\Vexaloid was made"
fi

echo "== the game without data\\ beside it (installed)"
dir="$work/installed"
mkdir -p "$dir/sounds"
cp "$winbuild/vexaloid.exe" "$dir/"
cp "$native"/data/*.wav "$dir/sounds/"
if playgame installed "$dir" ./vexaloid.exe; then
  stored installed "$appdata/Vexaloid"
  [ "$(ls -A "$dir")" = "$(printf 'sounds\nvexaloid.exe')" ] && pass "installed: its folder is unchanged" ||
    fail "installed: the program's folder changed: $(ls -A "$dir" | tr '\n' ' ')"
fi
grep -v -e "no audio device" -e "^ALSA lib" "$work"/{portable,installed}.log 2>/dev/null | sed 's/^/  game: /' | head -10

# --- 4. The hall of fame from Windows: the game's own client (libcurl, linked
# static) enters the game it recorded under Wine in a Linux hall.
echo "== the hall of fame"
portablegame=$(ls "$work/portable/data/replays/"*.vxr 2>/dev/null | tail -1)
if [ ! -x "$native/vexaloid-hall" ]; then
  echo "(no $native/vexaloid-hall: the hall's check is left out)"
elif [ -z "$portablegame" ]; then
  fail "hall: no game recorded under Wine to enter"
else
  hall=""
  trap '[ -n "$hall" ] && kill "$hall" 2>/dev/null; rig_cleanup' EXIT
  "$native/vexaloid-hall" --listen 127.0.0.1:0 --db "$work/hall.db" --sim "$native/vexaloid-sim" \
    --rate 0 >"$work/hall.log" 2>&1 &
  hall=$!
  if waituntil 20 grep -q "listening on" "$work/hall.log"; then
    url=$(sed -n 's/.*listening on \(http:[^ ]*[0-9]\)\/*$/\1/p' "$work/hall.log" | head -1)
    out=$(cd "$work/portable" && "$wine" ./vexaloid.exe --enter "data\\replays\\$(basename "$portablegame")" \
      --hall "$url" --name Wine 2>&1 | tr -d '\r' | grep -v -e "^ALSA lib" -e "no audio device")
    listed=$(curl -s "$url/api/games" | python3 -c 'import json,sys; g=json.load(sys.stdin)["games"]; print(" ".join("%s:%s" % (e["name"], e["score"]) for e in g))')
    [[ "$out" == "entered: rank 1 of 1"* ]] && [ "$listed" = "Wine:$(le32 "$work/portable/data/hiscore.dat")" ] &&
      pass "hall: vexaloid.exe entered its game: $out; listed $listed" ||
      fail "hall: vexaloid.exe --enter said '$out'; the hall lists '$listed'"
  else
    fail "hall: the hall did not start: $(tail -2 "$work/hall.log")"
  fi
  kill "$hall" && wait "$hall"
  hall=""
  wineserver -w
fi

# --- 5. The same over TLS, as a hall on the internet is reached: Windows' own
# TLS (Schannel; Wine's, here) between the game and a TLS front of the hall's.
# Wine's Schannel does not check the server's certificate (Windows' does,
# against the roots Windows trusts): a self-signed one stands for a real one.
echo "== the hall of fame over TLS"
if [ ! -x "$native/vexaloid-hall" ] || [ -z "$portablegame" ]; then
  echo "(no hall or no game: the TLS check is left out)"
elif ! command -v openssl >/dev/null; then
  echo "(no openssl to make a certificate: the TLS check is left out)"
else
  openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj /CN=127.0.0.1 \
    -addext subjectAltName=IP:127.0.0.1 -keyout "$work/tls-key.pem" -out "$work/tls-cert.pem" 2>/dev/null
  hall="" front=""
  trap '[ -n "$hall" ] && kill "$hall" 2>/dev/null; [ -n "$front" ] && kill "$front" 2>/dev/null; rig_cleanup' EXIT
  "$native/vexaloid-hall" --listen 127.0.0.1:0 --db "$work/hall-tls.db" --sim "$native/vexaloid-sim" \
    --rate 0 >"$work/hall-tls.log" 2>&1 &
  hall=$!
  waituntil 20 grep -q "listening on" "$work/hall-tls.log"
  hallport=$(sed -n 's/.*listening on http:[^ ]*:\([0-9]*\)\/*$/\1/p' "$work/hall-tls.log" | head -1)
  python3 "$src/tests/lib/tlsfront.py" "$work/tls-cert.pem" "$work/tls-key.pem" "${hallport:-0}" \
    >"$work/front.log" 2>&1 &
  front=$!
  if waituntil 20 grep -q "listening on" "$work/front.log"; then
    url="https://127.0.0.1:$(sed -n 's/^listening on //p' "$work/front.log")"
    out=$(cd "$work/portable" && "$wine" ./vexaloid.exe --enter "data\\replays\\$(basename "$portablegame")" \
      --hall "$url" --name Schannel 2>&1 | tr -d '\r' | grep -v -e "^ALSA lib" -e "no audio device")
    listed=$(curl -s "http://127.0.0.1:$hallport/api/games" | python3 -c \
      'import json,sys; print(" ".join(e["name"] for e in json.load(sys.stdin)["games"]))')
    [[ "$out" == "entered: rank 1 of 1"* ]] && [ "$listed" = Schannel ] &&
      pass "TLS: vexaloid.exe entered its game over https (Schannel): $out" ||
      fail "TLS: vexaloid.exe --enter over https said '$out'; the hall lists '$listed'"
  else
    fail "TLS: the front did not start: $(tail -2 "$work/front.log")"
  fi
  kill "$front" "$hall" 2>/dev/null
  wait "$front" "$hall" 2>/dev/null
  front="" hall=""
  wineserver -w
fi

rig_end "Windows (Wine)"
