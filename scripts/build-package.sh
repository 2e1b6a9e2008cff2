#!/usr/bin/env bash
# Builds the Debian package from a configured and built tree and runs lintian
# on it; fails when lintian finds an error.
set -euo pipefail
build=${1:-build-deb}
cd "$build"
rm -f orbiscape_*.deb
cpack -G DEB >cpack.log 2>&1 || { cat cpack.log >&2; exit 1; }
deb=$(ls orbiscape_*.deb)
echo "Built $build/$deb"
# Errors fail the build; warnings are shown.
lintian --fail-on error "$deb"
