#!/usr/bin/env bash
# Renders the same 1920x1080 globe (same day, night and cloud images) with
# xplanet and with `orbiscape render`, RUNS times each in alternation (x o x
# o ..., after one warm-up each, so that a machine whose speed drifts weighs on
# both alike), then prints the ratio orbiscape / xplanet of the median wall
# times and the peak memory of both. With BASELINE=<an earlier build folder>
# it also renders the default scene at one fixed instant with both builds and
# prints how far the pictures differ (largest channel difference and mean), so
# that a faster road is seen to draw the same picture. Usage: [BASELINE=DIR] bench/compare-xplanet.sh [BUILD_DIR]
set -euo pipefail

. "$(dirname "$0")/render-setup.sh" compare-xplanet "${1:-build}" xplanet python3
[ -x /usr/bin/time ] || bench_fail "/usr/bin/time is missing (scripts/install-deps.sh --bench)"

month=$(date -u +%m)
day="$images/world.topo.2004${month}.3x8192x4096.jpg"
night="$images/land_lights_8192.jpg"
clouds="$images/clouds.jpg"
need_data "$day" "$night" "$clouds"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# The orbiscape default record: globe tilted to 30 degrees, centred on the time
# zone's meridian, 81.6 % of the height across; xplanet's radius is a share of
# the height.
meridian=$(python3 -c 'import time; print(max(-12, min(12, int(-time.timezone / 3600))) * 15)')
cat > "$work/xplanet.conf" <<CONF
[earth]
image=$day
night_map=$night
cloud_map=$clouds
CONF

xplanet_cmd="xplanet -config $work/xplanet.conf -num_times 1 -geometry 1920x1080 -latitude 30 -longitude $meridian -radius 41 -output $work/xplanet.png"
orbiscape_cmd="$orbiscape render --images $images --size 1920x1080 --output $work/orbiscape.png"

# Peak resident memory of one run each.
peak() { /usr/bin/time -f %M "$@" 2>&1 >/dev/null | tail -1; }
xplanet_kb=$(peak $xplanet_cmd)
orbiscape_kb=$(peak $orbiscape_cmd)

python3 - "${RUNS:-10}" "$xplanet_kb" "$orbiscape_kb" "$xplanet_cmd" "$orbiscape_cmd" <<'PY'
import shlex, statistics, subprocess, sys, time
runs, xk, ok = int(sys.argv[1]), int(sys.argv[2]), int(sys.argv[3])
commands = {"xplanet": shlex.split(sys.argv[4]), "orbiscape": shlex.split(sys.argv[5])}
def wall(name):
    start = time.perf_counter()
    done = subprocess.run(commands[name], stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    if done.returncode != 0:
        sys.exit(f"compare-xplanet: {name} failed: {done.stderr.decode(errors='replace').strip()}")
    return time.perf_counter() - start
times = {"xplanet": [], "orbiscape": []}
for i in range(runs + 1):
    for name in times:
        t = wall(name)
        if i:  # the first round warms the page cache
            times[name].append(t)
x, o = statistics.median(times["xplanet"]), statistics.median(times["orbiscape"])
print(f"median wall of {runs} alternating runs: xplanet {x:.3f} s, orbiscape {o:.3f} s, ratio orbiscape/xplanet {o / x:.2f}")
print(f"peak memory: xplanet {xk / 1024:.0f} MiB, orbiscape {ok / 1024:.0f} MiB, ratio orbiscape/xplanet {ok / xk:.2f}")
PY

if [ -n "${BASELINE:-}" ]; then
  [ -x "$BASELINE/bin/orbiscape" ] || { echo "compare-xplanet: $BASELINE/bin/orbiscape is missing" >&2; exit 1; }
  [ -x "$build/bench/picture_diff" ] || { echo "compare-xplanet: $build/bench/picture_diff is missing (make bench)" >&2; exit 1; }
  for who in before after; do
    bin=$([ $who = before ] && echo "$BASELINE" || echo "$build")/bin/orbiscape
    "$bin" render --images "$images" --size 1920x1080 --time 2026-03-20T12:00:00Z --output "$work/$who.png" 2>/dev/null
  done
  echo -n "default scene against $BASELINE: "
  "$build/bench/picture_diff" "$work/before.png" "$work/after.png"
fi
