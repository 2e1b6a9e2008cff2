#!/usr/bin/env bash
# Builds the Debian package from a configured and built tree (with the images
# fetched) and runs lintian on it; fails when lintian finds an error or a warning.
set -euo pipefail
build=${1:-build-deb}
# The AppStream screenshots are rendered from the fetched images.
cmake --build "$build" --target screenshots >/dev/null
cd "$build"
rm -f orbiscape_*.deb
cpack -G DEB >cpack.log 2>&1 || { cat cpack.log >&2; exit 1; }
deb=$(ls orbiscape_*.deb)
# cpack's Installed-Size counts the files before they are stripped and the
# linked images as copies: give the size the unpacked files really take, in
# KiB as dpkg counts it (each file rounded up, a link or folder one).
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
dpkg-deb -R "$deb" "$work/root"
# As Debian's own packages: no compiler notes left in the programs.
for program in "$work"/root/usr/bin/* "$work"/root/usr/libexec/orbiscape/*; do
  strip --remove-section=.comment --remove-section=.note "$program"
done
(cd "$work/root" && find . -path ./DEBIAN -prune -o -type f -printf '%P\n' | LC_ALL=C sort | xargs -d '\n' md5sum) \
  >"$work/root/DEBIAN/md5sums"
size=$(cd "$work/root" && find . -path ./DEBIAN -prune -o ! -name . -printf '%y %s\n' |
  awk '$1 == "f" { kib += int(($2 + 1023) / 1024); next } { kib += 1 } END { print kib }')
sed -i "s/^Installed-Size: .*/Installed-Size: $size/" "$work/root/DEBIAN/control"
dpkg-deb --root-owner-group -Zxz -b "$work/root" "$deb" >/dev/null
echo "Built $build/$deb"
# Everything lintian says is shown, pedantic notes included; an error or a
# warning fails the build (tags where lintian is wrong for this package are
# overridden in resources/linux/lintian-overrides, each with its reason).
lintian -I -E --pedantic --fail-on error,warning "$deb"
