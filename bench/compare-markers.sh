#!/usr/bin/env bash
# What the place markers cost a cold `orbiscape render` of a 1920x1080 globe:
# the same picture without markers and with home, twenty towns of Europe and
# the world clock, all with local times, RUNS times each in alternation (after
# one warm-up each), then the ratio of the median wall times. The goal is at
# most 1.10. Usage: bench/compare-markers.sh [BUILD_DIR]
set -euo pipefail

. "$(dirname "$0")/render-setup.sh" compare-markers "${1:-build}" python3
need_data "$images/places.tsv"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# Two settings folders: one with nothing marked, one with every kind of mark.
export XDG_STATE_HOME="$work/state" XDG_DATA_HOME="$work/data" XDG_RUNTIME_DIR="$work/runtime"
mkdir -p "$work/runtime" && chmod 700 "$work/runtime"
XDG_CONFIG_HOME="$work/plain" "$orbiscape" settings set CenterOn 10
for set in "Home Berlin" "CenterOn home" "WorldClock true" "ShowLocalTimes true" \
  "Markers London;Paris;Madrid;Rome;Barcelona;Milan;Hamburg;Vienna;Brussels;Amsterdam;Munich;Prague;Zurich;Cologne;Frankfurt;Lyon;Turin;Rotterdam;Copenhagen;Warsaw"; do
  XDG_CONFIG_HOME="$work/marked" "$orbiscape" settings set ${set%% *} "${set#* }" >/dev/null
done

python3 - "${RUNS:-10}" "$orbiscape" "$images" "$work" <<'PY'
import os, statistics, subprocess, sys, time
runs, orbiscape, images, work = int(sys.argv[1]), sys.argv[2], sys.argv[3], sys.argv[4]
def wall(name):
    env = dict(os.environ, XDG_CONFIG_HOME=f"{work}/{name}")
    cmd = [orbiscape, "render", "--images", images, "--size", "1920x1080", "--time", "2026-03-20T12:00:00Z",
           "--output", f"{work}/{name}.png"]
    start = time.perf_counter()
    done = subprocess.run(cmd, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    if done.returncode != 0:
        sys.exit(f"compare-markers: {name} failed: {done.stderr.decode(errors='replace').strip()}")
    return time.perf_counter() - start
times = {"plain": [], "marked": []}
for i in range(runs + 1):
    for name in times:
        t = wall(name)
        if i:
            times[name].append(t)
p, m = statistics.median(times["plain"]), statistics.median(times["marked"])
print(f"median wall of {runs} alternating cold renders: without markers {p:.3f} s, with {m:.3f} s, ratio {m / p:.3f} (goal at most 1.10)")
PY
