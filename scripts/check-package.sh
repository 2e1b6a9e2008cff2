#!/usr/bin/env bash
# Installs the built package with apt, renders a picture with the installed
# program as a plain user would, then removes the package again.
set -euo pipefail
build=${1:-build-deb}
deb=$(ls "$(cd "$build" && pwd)"/orbiscape_*.deb)
sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
if dpkg-query -W -f='${Status}' orbiscape 2>/dev/null | grep -q "install ok installed"; then
  echo "check-package: orbiscape is already installed here; not touching it" >&2
  exit 1
fi
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get install -y -qq "$deb" >/dev/null
trap '$sudo apt-get remove -y -qq orbiscape >/dev/null' EXIT
home=$(mktemp -d)
trap '$sudo apt-get remove -y -qq orbiscape >/dev/null; rm -rf "$home"' EXIT
XDG_CONFIG_HOME=$home/config XDG_DATA_HOME=$home/data XDG_STATE_HOME=$home/state /usr/bin/orbiscape render --size 320x160 --output "$home/earth.png"
[ -s "$home/earth.png" ] || { echo "check-package: no picture written" >&2; exit 1; }
/usr/bin/orbiscape --version
echo "check-package: $deb installs, renders and removes cleanly"
