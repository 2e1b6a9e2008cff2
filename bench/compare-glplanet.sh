#!/usr/bin/env bash
# Frames per second of orbiscapescr and of xscreensaver's glplanet, both at
# 1280x720 under Xvfb on Mesa's llvmpipe, in the same run, and their ratio.
# Frames are counted the same way for both: buffer swaps, through a small
# preloaded library, after a warm-up that covers loading the images. The two
# take turns (A B B A) so that a change in the machine's load hits both alike.
#   bench/compare-glplanet.sh [BUILD_DIR] [SECONDS PER RUN]
set -euo pipefail

build=$(cd "${1:-build}" && pwd)
seconds=${2:-20}
warmup=5
root=$(cd "$(dirname "$0")/.." && pwd)
scr="$build/bin/orbiscapescr"
images="$build/bin/images"
glplanet=/usr/libexec/xscreensaver/glplanet

[ -x "$scr" ] || { echo "compare-glplanet: $scr is missing; build first" >&2; exit 1; }
[ -x "$glplanet" ] || { echo "compare-glplanet: glplanet is missing (scripts/install-deps.sh --bench)" >&2; exit 1; }
[ -d "$images" ] || { echo "compare-glplanet: $images is missing (make data)" >&2; exit 1; }

work=$(mktemp -d)
xvfb_pid=""
cleanup() {
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

cc -O2 -shared -fPIC -o "$work/swap_counter.so" "$root/bench/swap_counter.c" -ldl

# A private server; it writes its display number once it accepts clients.
exec 3<> "$work/displayfd" || true
Xvfb -displayfd 3 -screen 0 1280x720x24 +extension GLX +extension RANDR -nolisten tcp -noreset \
  >"$work/xvfb.log" 2>&1 &
xvfb_pid=$!
for _ in $(seq 100); do
  [ -s "$work/displayfd" ] && break
  sleep 0.1
done
display=":$(head -n1 "$work/displayfd")"
exec 3>&-

# The same images for both: this month's day image and the city lights.
month=$(date -u +%m)
day="$images/world.topo.2004${month}.3x8192x4096.jpg"
night="$images/land_lights_8192.jpg"

# Runs a program for warm-up + $seconds and prints its frames per second over
# the measured part, its processor time per frame in ms (all its threads; less
# swayed by other work on the machine than frames per second) and its peak
# resident memory in MiB.
ticks=$(getconf CLK_TCK)
cpu_ticks() { awk '{ print $14 + $15 }' "/proc/$1/stat" 2>/dev/null || echo 0; }
swaps_so_far() { tail -n1 "$1" | awk '{ print $2 + 0 }'; }
measure() {
  local name=$1; shift
  local counts="$work/$name.swaps"
  : >"$counts"
  DISPLAY=$display SWAP_COUNTER_FILE=$counts LD_PRELOAD="$work/swap_counter.so" \
    XDG_CONFIG_HOME="$work/$name-config" XDG_DATA_HOME="$work/$name-data" XDG_STATE_HOME="$work/$name-state" \
    "$@" >"$work/$name.log" 2>&1 &
  local pid=$!
  sleep "$warmup"
  local c0 n0 c1 n1 peak
  c0=$(cpu_ticks "$pid"); n0=$(swaps_so_far "$counts")
  sleep "$seconds"
  c1=$(cpu_ticks "$pid"); n1=$(swaps_so_far "$counts")
  peak=$(awk '/^VmHWM:/ { printf "%.0f", $2 / 1024 }' "/proc/$pid/status" 2>/dev/null || echo "?")
  kill "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  # Swaps between the first report at or after the warm-up and the last one.
  awk -v w="$warmup" '$1 >= w && !t0 { t0 = $1; n0 = $2 } { t1 = $1; n1 = $2 }
       END { if (t1 > t0) printf "%.1f", (n1 - n0) / (t1 - t0); else printf "0" }' "$counts"
  awk -v c="$((c1 - c0))" -v n="$((n1 - n0))" -v t="$ticks" -v p="$peak" \
    'BEGIN { if (n > 0) printf " %.0f", c * 1000 / t / n; else printf " 0"; print " " p }'
}

# orbiscapescr finds its images through its settings.
XDG_CONFIG_HOME="$work/orbiscapescr-config" XDG_STATE_HOME="$work/orbiscapescr-state" "$build/bin/orbiscape" settings set Images "$images" >/dev/null
run_scr() { measure orbiscapescr "$scr" -root; }
run_glp() { measure glplanet "$glplanet" --root --delay 0 --image "$day" --image2 "$night"; }
read -r scr1 scr_cpu1 scr_mem < <(run_scr)
read -r glp1 glp_cpu1 glp_mem < <(run_glp)
read -r glp2 glp_cpu2 _ < <(run_glp)
read -r scr2 scr_cpu2 _ < <(run_scr)
mean() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.1f", (a + b) / 2 }'; }
scr_fps=$(mean "$scr1" "$scr2"); scr_cpu=$(mean "$scr_cpu1" "$scr_cpu2")
glp_fps=$(mean "$glp1" "$glp2"); glp_cpu=$(mean "$glp_cpu1" "$glp_cpu2")

echo "1280x720, Xvfb + llvmpipe, two runs each of ${seconds} s after ${warmup} s warm-up"
echo "orbiscapescr: ${scr_fps} frames/s ($scr1, $scr2), ${scr_cpu} ms CPU a frame, peak RSS ${scr_mem} MiB"
echo "glplanet:     ${glp_fps} frames/s ($glp1, $glp2), ${glp_cpu} ms CPU a frame, peak RSS ${glp_mem} MiB"
awk -v a="$scr_fps" -v b="$glp_fps" 'BEGIN { if (b > 0) printf "frames/s ratio orbiscapescr / glplanet: %.2f\n", a / b }'
awk -v a="$scr_cpu" -v b="$glp_cpu" 'BEGIN { if (a > 0) printf "CPU a frame ratio glplanet / orbiscapescr: %.2f (above 1: orbiscapescr is cheaper)\n", b / a }'
if grep -q "FATAL ERROR" "$work/orbiscapescr.log"; then
  echo "note: orbiscapescr could not load its images (see its log):" >&2
  grep -m3 -E "FATAL|Error" "$work/orbiscapescr.log" >&2 || true
fi
