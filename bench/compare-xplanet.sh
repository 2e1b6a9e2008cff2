#!/usr/bin/env bash
# Renders the same 1920x1080 globe (same day, night and cloud images) with
# xplanet and with `orbiscape render` in one hyperfine run, then prints the
# ratio orbiscape / xplanet of the median wall times and the peak memory of
# both. With BASELINE=<an earlier build folder> it also renders the default
# scene at one fixed instant with both builds and prints how far the pictures
# differ (largest channel difference and mean), so that a faster road is seen
# to draw the same picture. Usage: [BASELINE=DIR] bench/compare-xplanet.sh [BUILD_DIR]
set -euo pipefail

build=${1:-build}
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
orbiscape="$build/bin/orbiscape"
images="$build/bin/images"
for tool in xplanet hyperfine python3; do
  command -v "$tool" >/dev/null || { echo "compare-xplanet: $tool is missing (scripts/install-deps.sh --bench)" >&2; exit 1; }
done
[ -x "$orbiscape" ] || { echo "compare-xplanet: $orbiscape is missing; build first" >&2; exit 1; }
[ -x /usr/bin/time ] || { echo "compare-xplanet: /usr/bin/time is missing (scripts/install-deps.sh --bench)" >&2; exit 1; }

month=$(date -u +%m)
day="$images/world.topo.2004${month}.3x8192x4096.jpg"
night="$images/land_lights_8192.jpg"
clouds="$images/clouds.jpg"
for f in "$day" "$night" "$clouds"; do
  [ -s "$f" ] || { echo "compare-xplanet: $f is missing; run scripts/fetch-data.sh $build" >&2; exit 1; }
done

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

hyperfine --style basic --warmup 1 --runs "${RUNS:-10}" --export-json "$work/times.json" \
  -n xplanet "$xplanet_cmd" -n orbiscape "$orbiscape_cmd"

python3 - "$work/times.json" "$xplanet_kb" "$orbiscape_kb" <<'PY'
import json, sys
results = {r["command"]: r for r in json.load(open(sys.argv[1]))["results"]}
x, o = results["xplanet"]["median"], results["orbiscape"]["median"]
print(f"median wall: xplanet {x:.3f} s, orbiscape {o:.3f} s, ratio orbiscape/xplanet {o / x:.2f}")
xk, ok = int(sys.argv[2]), int(sys.argv[3])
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
