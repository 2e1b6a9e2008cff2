#!/usr/bin/env bash
# Installs the Debian packages a fresh machine lacks; silent when all are there.
set -euo pipefail

packages=(
  build-essential cmake ccache pkg-config git lld
  libturbojpeg0-dev libpng-dev libglew-dev libegl-dev libgl-dev libgles-dev libegl-mesa0 libgl1-mesa-dri
  glslang-tools
  libcurl4-openssl-dev qt6-base-dev libx11-dev libxrandr-dev libxtst-dev
  qt6-l10n-tools qt6-translations-l10n
  libgtest-dev libgmock-dev libbenchmark-dev
  # for the tests, benchmarks and the build-time image converter; no program links it
  libopencv-dev
  xvfb xauth x11-utils x11-xserver-utils trayer openbox
  dbus-daemon
  libwayland-dev wayland-protocols qt6-wayland sway swaybg grim
  libglib2.0-bin
  pcmanfm-qt pcmanfm
  nodejs python3 ca-certificates
  desktop-file-utils appstream
  fonts-ipafont-gothic
  libfreetype-dev libfontconfig-dev fonts-dejavu-core libhowardhinnant-date-dev
)
# Some machines carry a nodejs build that brings its own npm and conflicts with
# Debian's npm package: ask for the package only when the command is missing.
command -v npm >/dev/null 2>&1 || packages+=(npm)
# Extra packages only the benchmarks need (make bench).
if [ "${1:-}" = "--bench" ]; then
  packages+=(xplanet hyperfine xscreensaver-gl-extra time xdotool)
fi
# The Debian package build checks its result with lintian (make package).
if [ "${1:-}" = "--package" ]; then
  packages+=(lintian dpkg-dev fakeroot file devscripts)
fi
# The fuzz targets need clang and its libFuzzer runtime (make fuzz).
if [ "${1:-}" = "--fuzz" ]; then
  packages+=(clang libclang-rt-14-dev)
fi

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
echo "Installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
# Another install (unattended upgrades, a second work tree's set-up) holds the
# package manager's lock for a while: wait for it rather than fail.
lock_wait=(-o DPkg::Lock::Timeout=1200)
$sudo apt-get "${lock_wait[@]}" update -qq
$sudo apt-get "${lock_wait[@]}" install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
