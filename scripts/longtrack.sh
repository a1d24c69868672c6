#!/usr/bin/env bash
# Measures the real game with a long music track of the player's own: the
# longest frame (VEXALOID_STATS max_ms, every frame after the first) and the
# peak resident memory (VmHWM) while the track starts at the splash and again
# at the first wave's get-ready screen, with the sound mixed for real (SDL's
# disk audio driver, written to /dev/null). Not a test: a measurement.
#   scripts/longtrack.sh [BUILD_DIR] [MINUTES...]     (default: build 60 15)
# For each length it prints one line, and one for the game's own sound set:
#   60 min track (635 MB): max_ms=... peak_rss_mb=... peak_anon_mb=...
# (peak_rss_mb is the whole process, VmHWM, with the mapped pages of the
# shared libraries, Mesa's software renderer first among them; peak_anon_mb is
# the process's own memory, RssAnon, sampled every 0.1 s.)
# The goals: a one-hour track, no frame over 100 ms and under 200 MB; a
# 15-minute one under 64 MB more than the game's own sound set.
set -euo pipefail
build=$(cd "${1:-build}" && pwd)
shift || true
lengths=("$@")
[ ${#lengths[@]} -eq 0 ] && lengths=(60 15)
source "$(dirname "$0")/../tests/lib/rig.sh"
rig_need Xvfb xdotool sox
rig_needgame "$build"
rig_begin longtrack
rig_xvfb 1024x768
export HOME="$work/home"
mkdir -p "$HOME"

# A music track's file stem, read from the game's own sound set
# (src/audio/soundset.h, a row T(track, stem) a line).
trackstem() {
  sed -n "s/^ *T( *$1 *, *\([A-Za-z0-9_]*\) *).*/\1/p" \
    "$(dirname "$0")/../src/audio/soundset.h"
}
title=$(trackstem kTitleTrack)
firstwave=$(trackstem kNormalTrackA)
if [ -z "$title" ] || [ -z "$firstwave" ]; then
  echo "src/audio/soundset.h names no title or first-wave track" >&2
  exit 1
fi

# One run: the title track and the first wave's track are TRACK (or the
# game's own when none); prints max_ms and the peak resident memory in MB.
measure() {
  local track=${1:-} dir="$work/run"
  rm -rf "$dir"
  mkdir -p "$dir/data"
  cp "$build/vexaloid" "$dir/"
  cp "$build"/data/*.wav "$dir/data/"
  if [ -n "$track" ]; then
    ln -f "$track" "$dir/data/$title.wav"      # the splash and the title screen
    ln -f "$track" "$dir/data/$firstwave.wav"  # the first wave
  fi
  rig_start "$dir" "$dir/out.log" env VEXALOID_STATS=1 SDL_AUDIODRIVER=disk \
    SDL_DISKAUDIOFILE=/dev/null ./vexaloid --windowed
  # The game's own memory (its heap, stacks and the driver's private pages,
  # without the shared libraries' mapped files), sampled throughout: its peak.
  (
    peak=0
    while [ -r "/proc/$game/status" ]; do
      anon=$(awk '/^RssAnon/ {print $2}' "/proc/$game/status" 2>/dev/null)
      [ -n "$anon" ] && [ "$anon" -gt "$peak" ] && peak=$anon && echo "$peak" >"$dir/anon"
      sleep 0.1
    done
  ) &
  local sampler=$!
  rig_window || { echo "no game window" >&2; exit 1; }
  sleep 1
  xdotool mousemove --window "$window" 320 240 click 1  # the splash away
  sleep 1
  xdotool click 1  # a game: the get-ready screen starts the first wave's track
  sleep 4
  local hwm
  hwm=$(awk '/^VmHWM/ {print int($2 / 1024)}' "/proc/$game/status")
  xdotool key Escape
  wait "$game" || true
  game=""
  wait "$sampler" 2>/dev/null || true
  local maxms
  maxms=$(sed -n 's/.* max_ms=\([0-9.]*\).*/\1/p' "$dir/out.log")
  echo "max_ms=$maxms peak_rss_mb=$hwm peak_anon_mb=$(($(cat "$dir/anon" 2>/dev/null || echo 0) / 1024))"
}

echo "the game's own sound set: $(measure)"
for minutes in "${lengths[@]}"; do
  track="$work/long-$minutes.wav"
  # A tone with a slow sweep, 44.1 kHz 16-bit stereo: 10.6 MB a minute.
  sox -n -r 44100 -c 2 -b 16 "$track" synth $((minutes * 60)) sine 220-880 vol 0.2
  # Written out first: the kernel's writeback would otherwise stall the game's
  # own small writes (its replay) and be measured as the track's start.
  sync
  size=$(($(stat -c %s "$track") / 1000000))
  # From the page cache, as the second start of a track is; the first start
  # reads only its header either way.
  echo "$minutes min track ($size MB): $(measure "$track")"
  rm -f "$track"
done
