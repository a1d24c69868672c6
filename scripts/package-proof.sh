#!/usr/bin/env bash
# Proves the package on a fresh Debian 12: a minimal root made by debootstrap
# in a folder, the package installed there with apt, and the menu entry's
# command started by an ordinary user of that root against an Xvfb display of
# this machine: the title shows, Escape ends the game, and the best score is
# in that user's ~/.local/share/vexaloid/.
#   scripts/package-proof.sh [DEB]    # default: the newest dist/vexaloid_*.deb
# Needs root (debootstrap, chroot, mounts) and the network. Works in
# build-proof/ (debootstrap's downloads are kept in build-proof/cache);
# screenshots in build-proof/proof-shots/. Prints the time each step took. The
# display, the game's start and end and the screenshots' checks are the shared
# rig's (tests/lib/rig.sh).
set -euo pipefail
cd "$(dirname "$0")/.."
here=$(pwd)
source tests/lib/rig.sh
[ "$(id -u)" -eq 0 ] || { echo "package-proof.sh: needs root (debootstrap, chroot, mounts)" >&2; exit 2; }
scripts/deps.sh proof
rig_need debootstrap chroot Xvfb xdotool import convert python3
deb=$(realpath "${1:-$(ls -t dist/vexaloid_*.deb | head -1)}")
# The root, debootstrap's downloads, the logs and the screenshots stay in
# build-proof/ for a look afterwards; the rig's scratch folder goes.
proof="$here/build-proof"
root="$proof/root"
mirror=${DEBIAN_MIRROR:-http://deb.debian.org/debian}

unmount() {
  for m in tmp/.X11-unix proc; do mountpoint -q "$root/$m" && umount -l "$root/$m"; done
  return 0
}
step() { echo "== $1 ($((SECONDS - t0)) s so far)"; }
# Ends the proof at a failed step, with what the game said.
stop() {
  fail "$*"
  [ -s "$proof/game.log" ] && { echo "the game said:"; sed 's/^/  /' "$proof/game.log"; }
  rig_end proof
}
t0=$SECONDS

unmount
rm -rf "$root"
mkdir -p "$proof/cache"
rig_begin proof "$proof"
trap 'rig_cleanup; unmount' EXIT
step "debootstrap --variant=minbase bookworm"
t=$SECONDS
debootstrap --variant=minbase --cache-dir="$proof/cache" bookworm "$root" "$mirror" >"$proof/debootstrap.log" 2>&1 ||
  { tail -20 "$proof/debootstrap.log"; stop "debootstrap"; }
boot=$((SECONDS - t))
echo "root made in $boot s: $(du -sm "$root" | cut -f1) MB"

step "apt-get install ./$(basename "$deb")"
mount -t proc proc "$root/proc"
cp /etc/resolv.conf "$root/etc/resolv.conf"
cp "$deb" "$root/tmp/"
t=$SECONDS
chroot "$root" apt-get update -qq
chroot "$root" env DEBIAN_FRONTEND=noninteractive apt-get install -y -q "/tmp/$(basename "$deb")" \
  >"$proof/apt.log" 2>&1 || { tail -20 "$proof/apt.log"; stop "apt-get install"; }
inst=$((SECONDS - t))
echo "installed in $inst s: $(grep -c '^Setting up' "$proof/apt.log") packages set up; root now $(du -sm --exclude=proc "$root" | cut -f1) MB"
chroot "$root" dpkg -s vexaloid | grep -E '^(Version|Depends|Installed-Size):'

step "an ordinary user starts the menu entry's command"
chroot "$root" useradd --create-home --shell /bin/bash player
entry=$(ls "$root"/usr/share/applications/*.desktop)
execline=$(sed -n 's/^Exec=//p' "$entry")
echo "desktop entry $(basename "$entry"): Exec=$execline"
rig_xvfb 1280x1024
mkdir -p "$root/tmp/.X11-unix"
mount --bind /tmp/.X11-unix "$root/tmp/.X11-unix"
t=$SECONDS
# A login shell of the user, as the menu would start it: the user's PATH
# (with /usr/games), the home folder as the working folder.
rig_start "$here" "$proof/game.log" chroot "$root" su - player -c "DISPLAY=$DISPLAY $execline"
rig_window '^Vexaloid$' 60 || stop "no game window"
window=$((SECONDS - t))
echo "window up after $window s"
waitfor 30 splash splash || stop "no splash screen"
xdotool click 1
waitfor 20 title title || stop "no title screen"
xdotool key Escape
waitexit 10 || stop "Escape did not end the game"
echo "Escape ended it, status $exitstatus"
stored="$root/home/player/.local/share/vexaloid/hiscore.dat"
if [ "$exitstatus" != 0 ] || [ "$(stat -c %s "$stored" 2>/dev/null)" != 4 ] ||
   [ "$(stat -c %U "$stored")" != "$(stat -c %U "$root/home/player")" ]; then
  ls -laR "$root/home/player"
  stop "no 4-byte best score owned by the player in ~player/.local/share/vexaloid/"
fi
pass "best score stored: /home/player/.local/share/vexaloid/hiscore.dat ($(od -An -tu4 "$stored" | tr -d ' '))"
echo "the game said:"
sed 's/^/  /' "$proof/game.log"
echo "== proof passed: debootstrap $boot s, apt install $inst s, window after $window s, total $((SECONDS - t0)) s"
rig_end proof
