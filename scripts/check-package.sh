#!/usr/bin/env bash
# Installs the built package with apt, checks the installed programs as a
# packager would (hardening, what a build without the update checker leaves
# out, the screenshots), renders a picture with the installed program as a
# plain user would, then removes the package again.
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
$sudo apt-get -o DPkg::Lock::Timeout=1200 install -y -qq "$deb" >/dev/null
home=$(mktemp -d)
trap '$sudo apt-get -o DPkg::Lock::Timeout=1200 remove -y -qq orbiscape >/dev/null; rm -rf "$home"' EXIT
failed=0
fail() {
  echo "check-package: $*" >&2
  failed=1
}

programs=(/usr/bin/orbiscape /usr/bin/orbiscapescr /usr/libexec/orbiscape/orbiscape-engine
  /usr/libexec/orbiscape/orbiscape-render)

# Hardening as readelf shows it: a position-independent executable, read-only
# relocations bound at start, the stack protector and fortified functions.
for p in "${programs[@]}"; do
  [ -x "$p" ] || { fail "$p is not installed"; continue; }
  header=$(readelf -h "$p") dynamic=$(readelf -d "$p") segments=$(readelf -lW "$p") symbols=$(readelf --dyn-syms -W "$p")
  grep -q "Type:[[:space:]]*DYN" <<<"$header" || fail "$p is not position-independent"
  grep -q "Flags:.*PIE" <<<"$dynamic" || fail "$p is not marked PIE"
  grep -q "GNU_RELRO" <<<"$segments" || fail "$p has no read-only relocations (relro)"
  grep -Eq "\(BIND_NOW\)|Flags:.* NOW" <<<"$dynamic" || fail "$p is not bound at start (-z now)"
  grep -q "__stack_chk_fail" <<<"$symbols" || fail "$p has no stack protector"
  grep -Eq "__[a-z_]+_chk(@| )" <<<"$symbols" || fail "$p calls no fortified functions"
  # Control-flow protection: the branch targets are marked. (The ELF note that
  # says so is dropped at link time, since Debian 12's start files lack it.)
  if [ "$(uname -m)" = x86_64 ] && [ "$(objdump -d "$p" | grep -c endbr64)" -eq 0 ]; then
    fail "$p has no control-flow protection"
  fi
done
# No program loads OpenCV, and the package does not pull it in.
if dpkg-deb -f "$deb" Depends | grep -q opencv; then fail "the package depends on OpenCV"; fi
for p in "${programs[@]}"; do
  if ldd "$p" | grep -q libopencv; then fail "$p loads OpenCV"; fi
done

# Debian's own checker, where devscripts is installed (its control-flow check
# reads that note, so the one above stands in for it).
if command -v hardening-check >/dev/null; then
  hardening-check --quiet --nocfprotection "${programs[@]}" >&2 ||
    fail "hardening-check found a program without a protection"
fi

# A package without the update checker names none of it.
list=$(XDG_CONFIG_HOME=$home/config XDG_STATE_HOME=$home/state /usr/bin/orbiscape settings list)
manual=$(zcat /usr/share/man/man1/orbiscape.1.gz)
grep -q "^SphereSize " <<<"$list" || fail "'orbiscape settings list' lists no settings"
for setting in UpdateFeedUrl CheckForUpdates; do
  if grep -q "^$setting " <<<"$list"; then fail "'orbiscape settings list' shows $setting"; fi
  if grep -q "$setting" <<<"$manual"; then fail "man orbiscape names $setting"; fi
done
if grep -q "Check for update" <<<"$manual"; then fail "man orbiscape names the Check for update item"; fi

# The screenshots are real renders of the globe and the map.
for shot in globe map; do
  file=/usr/share/orbiscape/screenshots/$shot.png
  [ -s "$file" ] || { fail "$file is missing"; continue; }
  file "$file" | grep -q "PNG image data, 1280 x 720" || fail "$file is not a 1280x720 PNG"
done

XDG_CONFIG_HOME=$home/config XDG_DATA_HOME=$home/data XDG_STATE_HOME=$home/state /usr/bin/orbiscape render --size 320x160 --output "$home/earth.png"
[ -s "$home/earth.png" ] || fail "no picture written"
/usr/bin/orbiscape --version >/dev/null || fail "orbiscape --version failed"
[ $failed -eq 0 ] || exit 1
echo "check-package: $(basename "$deb") installs hardened, renders and removes cleanly"
