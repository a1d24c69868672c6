#!/usr/bin/env bash
# The real game end to end: its own virtual X server (1280x1024, no window
# manager), the built program copied into fresh run folders, driven with
# xdotool as a player would, checked on screenshots by colour signatures
# (shotcheck.py) and by its exit status and stored best score.
#   tests/e2e/e2e.sh BUILD_DIR
# Screenshots are kept in BUILD_DIR/e2e-shots/. Exit 77 (skipped) when the game
# was not built (VEXALOID_GAME=OFF) or a tool is missing.
set -uo pipefail
build=$(cd "${1:?usage: e2e.sh BUILD_DIR}" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
source "$here/../lib/rig.sh"
rig_needgame "$build"
rig_need Xvfb xdotool import convert python3 timeout
rig_begin e2e "$build"

# --- the virtual screen
rig_xvfb 1280x1024
# A private home: a run without data/ stores its record there, never in the tester's.
export HOME="$work/home"
mkdir -p "$HOME"
read -r screenw screenh < <(xdotool getdisplaygeometry)
# The picture is scaled by a whole multiple and centred.
k=$((screenw / 640 < screenh / 480 ? screenw / 640 : screenh / 480))
ox=$(((screenw - 640 * k) / 2))
oy=$(((screenh - 480 * k) / 2))
echo "display $DISPLAY ${screenw}x${screenh}: picture x$k at ($ox, $oy)"

# A real close request (WM_DELETE_WINDOW), as a window manager's close button sends.
closereq=""
if cc -o "$work/closereq" "$here/closereq.c" -lX11 2>"$work/cc.log"; then closereq="$work/closereq"; fi

# A run folder: the program, and data/ with the sound set unless "nodata".
runfolder() {
  local dir="$work/$1"
  mkdir -p "$dir"
  cp "$build/vexaloid" "$dir/"
  if [ "${2:-}" != nodata ]; then
    mkdir -p "$dir/data"
    cp "$build"/data/*.wav "$dir/data/"
  fi
  echo "$dir"
}
startgame() {
  rig_start "$1" "$1/output.log" ./vexaloid "${@:2}"
  rig_window || { fail "no game window in $1"; return 1; }
  xdotool windowfocus "$window" 2>/dev/null
  return 0
}
# Pointer to picture pixel (X, Y).
pointat() { xdotool mousemove $((ox + $1 * k + k / 2)) $((oy + $2 * k + k / 2)); }
click() { xdotool click 1; }
# F1 held for a moment, as a player holds a key: a press and release between
# two pictures would only be counted for later.
holdf1() {
  xdotool keydown F1
  sleep 0.3
  xdotool keyup F1
}
# Play has begun once the ship follows the pointer (on the title and get-ready
# screens it stands at (320, 400) whatever the pointer does).
shipfollows() {
  pointat 200 440
  sleep 0.05
  shot play
  check play ship 200 440 >"$work/check.log"
}
waitplay() {
  if waituntil 60 shipfollows; then
    pass "play: the ship follows the pointer: $(tr '\n' ' ' <"$work/check.log")"
    return 0
  fi
  keep play
  fail "play: the ship never followed the pointer to (200, 440)"
  return 1
}
count() { check "$1" count "${@:2}"; }
# Whether the screenshot NAME differs from COUNT in the box (count's output).
changed() {
  shot "$1"
  [ "$(count "$1" "${@:3}")" != "$2" ]
}
# Whether a window playback shows play: not the title, the ship away from its
# get-ready spot (320, 400), bright pixels in the lower playfield.
playbackshows() {
  shot playback
  ! check playback title >/dev/null && ! check playback ship 320 400 >/dev/null || return 1
  local n
  n=$(count playback bright 100 360 540 470)
  echo "bright pixels in the lower playfield: ${n%%:*}" >"$work/check.log"
  [ "${n%%:*}" -ge 180 ]
}
le32() { od -An -t d4 -N4 "$1" | tr -d ' '; }

# --- 1. A game played with the mouse and the keys, quit with Escape
echo "== a game"
dir=$(runfolder play)
if startgame "$dir"; then
  pointat 320 240
  waitfor 60 splash splash
  click
  waitfor 60 title title
  # A short burst while sweeping right, then the pause at once: the ship's spot
  # is checked on the pause's frozen picture, which holds still however long the
  # check takes. The game seeds its bees from the clock; should one hit the ship
  # before the pause (the pause needs the ship in play), F1 goes back to the
  # title and the game starts again.
  played=""
  for attempt in 1 2 3; do
    click
    # Play begins after the get-ready banner: the ship then follows the pointer.
    waitplay || break
    for i in $(seq 0 5); do
      x=$((200 + i * 40))
      pointat "$x" 430
      click
      sleep 0.1
    done
    xdotool key space
    # A game whose ship was hit has no pause: not a fault, tried again.
    if waituntil 20 eval 'shot paused && check paused paused >"$work/check.log"'; then
      keep paused
      pass "paused: $(tr '\n' ' ' <"$work/check.log")"
      played=yes
      break
    fi
    echo "attempt $attempt: no pause (the ship was hit before it?): again from the title"
    holdf1
    waitfor 60 "title-$attempt" title || break
  done
  if [ -n "$played" ]; then
    check paused ship "$x" 430 >"$work/check.log" && pass "firing: ship at ($x, 430) on the frozen picture" ||
      fail "firing: $(cat "$work/check.log")"
    # F2 steps the music volume, F3 the effects volume: each changes its own line.
    for row in "F2 music 210" "F3 effects 228"; do
      read -r key line y <<<"$row"
      box=(120 "$y" 520 $((y + 18)))
      before=$(count paused yellow "${box[@]}")
      xdotool key "$key"
      waituntil 30 changed "paused-$key" "$before" yellow "${box[@]}"
      keep "paused-$key"
      after=$(count "paused-$key" yellow "${box[@]}")
      [ "$after" != "$before" ] && pass "$key changed the $line line (yellow pixels:digest $before -> $after)" ||
        fail "$key left the $line line as it was ($before)"
    done
    check paused-F3 paused >/dev/null || fail "paused-F3: the pause texts are gone"
    # F1 ends the pause and goes back to the title screen through a blank second.
    holdf1
    waitfor 60 after-f1 title
  fi
  xdotool key Escape
  if waitexit 30; then
    [ "$exitstatus" = 0 ] && pass "Escape: exit status 0" || fail "Escape: exit status $exitstatus"
  fi
  size=$(stat -c %s "$dir/data/hiscore.dat" 2>/dev/null || echo none)
  [ "$size" = 4 ] && pass "data/hiscore.dat written, 4 bytes (best $(le32 "$dir/data/hiscore.dat"))" ||
    fail "data/hiscore.dat: size $size, want 4"
  grep -v "no audio device" "$dir/output.log" | sed 's/^/  game: /'
fi

# --- 2. The window's close request, and SIGTERM, store the best score
echo "== close request"
dir=$(runfolder close)
printf '\xd2\x04\x00\x00' >"$dir/data/hiscore.dat"  # 1234
if startgame "$dir"; then
  waitfor 60 close-splash splash
  click
  waitfor 60 close-title title
  if [ -n "$closereq" ]; then
    "$closereq" "$window" && pass "close request sent to window $window"
  else
    echo "(no C compiler or Xlib headers: SIGTERM instead of WM_DELETE_WINDOW)"
    kill -TERM "$game"
  fi
  if waitexit 30; then
    [ "$exitstatus" = 0 ] && pass "close request: exit status 0" || fail "close request: exit status $exitstatus"
  fi
  [ "$(stat -c %s "$dir/data/hiscore.dat")" = 4 ] && [ "$(le32 "$dir/data/hiscore.dat")" = 1234 ] &&
    pass "close request: best score 1234 stored again" || fail "close request: hiscore.dat holds $(od -An -tx1 "$dir/data/hiscore.dat")"
fi
echo "== SIGTERM"
dir=$(runfolder term)
if startgame "$dir"; then
  waitfor 60 term-splash splash
  kill -TERM "$game"
  if waitexit 30; then
    [ "$exitstatus" = 0 ] && pass "SIGTERM: exit status 0" || fail "SIGTERM: exit status $exitstatus"
  fi
  [ "$(stat -c %s "$dir/data/hiscore.dat" 2>/dev/null)" = 4 ] && pass "SIGTERM: best score stored" ||
    fail "SIGTERM: no 4-byte data/hiscore.dat"
fi

# --- 3. No data/ folder: the installed mode, here without its sound set beside
# the program: silent, a clean end, the record in the (private) home only
echo "== no data folder"
dir=$(runfolder nodata nodata)
if startgame "$dir"; then
  waitfor 60 nodata-splash splash
  click
  waitfor 60 nodata-title title
  xdotool key Escape
  if waitexit 30; then
    [ "$exitstatus" = 0 ] && pass "no data/: exit status 0" || fail "no data/: exit status $exitstatus"
  fi
  grep -q "cannot read $work/share/games/vexaloid/shot1.wav" "$dir/output.log" &&
    pass "no data/: the missing sounds are named" || fail "no data/: no message about the missing sounds"
  [ "$(stat -c %s "$HOME/.local/share/vexaloid/hiscore.dat" 2>/dev/null)" = 4 ] &&
    pass "no data/: best score stored in ~/.local/share/vexaloid" ||
    fail "no data/: no 4-byte ~/.local/share/vexaloid/hiscore.dat"
  [ "$(ls -A "$dir")" = "$(printf 'output.log\nvexaloid')" ] || fail "no data/: the run folder changed: $(ls -A "$dir")"
fi

# --- 4. No display at all: one readable line and a non-zero exit
echo "== no display"
dir=$(runfolder nodisplay)
status=0
(cd "$dir" && env -u DISPLAY -u WAYLAND_DISPLAY timeout 20 ./vexaloid) >"$work/nodisplay.log" 2>&1 || status=$?
lines=$(wc -l <"$work/nodisplay.log")
if [ "$status" -ne 0 ] && [ "$status" -ne 124 ] && [ "$lines" -eq 1 ]; then
  pass "no display: status $status, \"$(cat "$work/nodisplay.log")\""
else
  fail "no display: status $status, $lines lines: $(cat "$work/nodisplay.log")"
fi

# --- 5. A recorded game: the simulator reproduces it, an altered copy diverges,
# and the window's playback reaches the same score; the altered copy in the
# window says where it leaves the recording
echo "== a recorded game"
dir=$(runfolder record)
if startgame "$dir"; then
  pointat 320 240
  waitfor 60 record-splash splash
  click
  waitfor 60 record-title title
  click
  waitplay
  # Twenty-odd seconds of sweeping across the lower playfield, firing all the way.
  end=$((SECONDS + 22))
  i=0
  while [ $SECONDS -lt $end ]; do
    x=$((120 + (i * 37) % 400))
    y=$((380 + (i * 23) % 80))
    pointat "$x" "$y"
    click
    sleep 0.07
    i=$((i + 1))
  done
  # F1 ends the game if the bees have not.
  holdf1
  waitfor 60 record-after title
  xdotool key Escape
  waitexit 30
  # The game that set the best score (the bees may have ended a first game early).
  replay=$(ls "$dir"/data/replays/*_best.vxr 2>/dev/null | tail -1)
  [ -n "$replay" ] || replay=$(ls "$dir"/data/replays/*.vxr 2>/dev/null | tail -1)
  kept=$(ls "$dir"/data/replays/ | wc -l)
  if [ -z "$replay" ]; then
    fail "recorded game: no replay in data/replays ($(ls -A "$dir/data/replays" 2>&1 | tr '\n' ' '))"
  else
    best=$(le32 "$dir/data/hiscore.dat")
    frames=$(awk '$1 == "end" {print $2}' "$replay")
    pass "recorded game: $(basename "$replay"), $frames frames, best score $best"
    out=$("$build/vexaloid-sim" --dir "$dir" --replay "$replay")
    status=$?
    [ "$status" = 0 ] && [[ "$out" == "replay ok: frames $frames score $best wave "* ]] &&
      pass "simulator: $out" || fail "simulator: status $status, '$out', want score $best"
    # The same game with the pointer moved aside in its second half.
    awk -v from=$((frames / 2)) '$2 == "move" && $1 > from { $3 = ($3 < 600 ? $3 + 9 : $3 - 9) } { print }' \
      "$replay" >"$work/altered.vxr"
    out=$("$build/vexaloid-sim" --dir "$dir" --replay "$work/altered.vxr")
    status=$?
    [ "$status" = 1 ] && [[ "$out" == "replay diverged at frame "* ]] &&
      pass "altered copy: $out" || fail "altered copy: status $status, '$out'"
    diverged=$out
    stored=$(cp "$dir/data/hiscore.dat" "$work/hiscore.before" && echo yes)
    # The playback in the window, titled as one: a picture of it in play (the
    # ship away from its get-ready spot, in the band the recorded sweep kept it
    # in), and its end.
    rig_start "$dir" "$work/playback.log" ./vexaloid --replay "$replay"
    if rig_window '^Vexaloid: replay \(Space holds it'; then
      if waituntil 30 playbackshows; then
        keep playback
        pass "window playback shows the game: $(tr '\n' ' ' <"$work/check.log")"
      else
        keep playback
        fail "window playback: no picture of the game in play: $(tr '\n' ' ' <"$work/check.log")"
      fi
    else
      fail "window playback: no window"
    fi
    waitexit 120
    out=$(grep '^replay: ' "$work/playback.log")
    [ "$exitstatus" = 0 ] && [[ "$out" == "replay: score $best wave "* ]] &&
      pass "window playback: $out" || fail "window playback: status $exitstatus, $(cat "$work/playback.log")"
    [ "$stored" = yes ] && cmp -s "$dir/data/hiscore.dat" "$work/hiscore.before" &&
      [ "$(ls "$dir"/data/replays/ | wc -l)" = "$kept" ] &&
      pass "window playback stored no best score and recorded no replay" ||
      fail "window playback changed the best score or recorded a replay"
    # The altered copy in the window: one line at the frame the simulator
    # named, the window's title saying it too, the showing going on until
    # Escape, and status 1.
    lost=${diverged#replay diverged at frame }
    want="vexaloid: the game no longer follows the recording from frame ${lost%%: *} (${lost#*: })"
    rig_start "$dir" "$work/altered.log" ./vexaloid --replay "$work/altered.vxr"
    if rig_window '^Vexaloid: replay'; then
      if waituntil 60 grep -q 'no longer follows' "$work/altered.log"; then
        title=$(xdotool getwindowname "$window")
        [[ "$title" == "Vexaloid: replay, no longer the recorded game from frame ${lost%%: *}" ]] &&
          kill -0 "$game" 2>/dev/null &&
          pass "altered copy in the window: still showing, titled '$title'" ||
          fail "altered copy in the window: titled '$title', $(kill -0 "$game" 2>&1 || echo ended)"
        xdotool windowfocus "$window" 2>/dev/null
        xdotool key Escape
      fi
    else
      fail "altered copy in the window: no window"
    fi
    waitexit 60
    # (A machine without sound adds its own line.)
    said=$(grep 'recording' "$work/altered.log")
    [ "$exitstatus" = 1 ] && [ "$said" = "$want" ] &&
      pass "altered copy in the window: status 1, $said" ||
      fail "altered copy in the window: status $exitstatus, '$(cat "$work/altered.log")', want '$want'"
  fi
fi

rig_end end-to-end
