#!/usr/bin/env bash
# Builds the Debian package from a configured and built tree and runs lintian
# on it; fails when lintian finds an error.
set -euo pipefail
build=${1:-build-deb}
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
size=$(cd "$work/root" && find . -path ./DEBIAN -prune -o ! -name . -printf '%y %s\n' |
  awk '$1 == "f" { kib += int(($2 + 1023) / 1024); next } { kib += 1 } END { print kib }')
sed -i "s/^Installed-Size: .*/Installed-Size: $size/" "$work/root/DEBIAN/control"
dpkg-deb --root-owner-group -Zxz -b "$work/root" "$deb" >/dev/null
echo "Built $build/$deb"
# Errors fail the build; warnings are shown.
lintian --fail-on error "$deb"
