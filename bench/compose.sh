#!/usr/bin/env bash
# Wall time, CPU seconds (all threads, the driver's included: what a periodic
# composition costs the battery) and peak memory of one
# `orbiscape compose --no-install` per layout:
# one 1920x1080 monitor, and 1920x1080 + 1280x1024 side by side with Stretched
# 0 and 1. Each case runs in a private XDG sandbox; the best of RUNS is shown.
set -euo pipefail
build=${1:-build}
runs=${RUNS:-3}
bin=$(cd "$build" && pwd)/bin/orbiscape
images=$(cd "$build" && pwd)/bin/images
command -v /usr/bin/time >/dev/null || { echo "compose.sh: needs /usr/bin/time (apt-get install time)" >&2; exit 1; }

sandbox=$(mktemp -d)
trap 'rm -rf "$sandbox"' EXIT
export XDG_CONFIG_HOME=$sandbox/config XDG_DATA_HOME=$sandbox/data XDG_STATE_HOME=$sandbox/state XDG_RUNTIME_DIR=$sandbox/run
mkdir -p "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
unset DISPLAY WAYLAND_DISPLAY ORBISCAPE_MONITORS
"$bin" settings set Images "$images" >/dev/null

printf '%-44s %10s %10s %12s\n' "case" "wall (s)" "CPU (s)" "peak RSS (MiB)"
one() {
  local name=$1 stretched=$2 layout=$3 best_wall="" best_cpu="" best_rss=""
  "$bin" settings set Stretched "$stretched" >/dev/null
  for _ in $(seq "$runs"); do
    /usr/bin/time -o "$sandbox/time" -f '%e %M %U %S' "$bin" compose --no-install --monitors "$layout" >/dev/null 2>&1
    read -r wall rss user sys < <(tail -1 "$sandbox/time")
    cpu=$(awk "BEGIN{print $user + $sys}")
    if [ -z "$best_wall" ] || awk "BEGIN{exit !($wall < $best_wall)}"; then best_wall=$wall; fi
    if [ -z "$best_cpu" ] || awk "BEGIN{exit !($cpu < $best_cpu)}"; then best_cpu=$cpu; fi
    if [ -z "$best_rss" ] || [ "$rss" -lt "$best_rss" ]; then best_rss=$rss; fi
  done
  printf '%-44s %10s %10.2f %12.1f\n' "$name" "$best_wall" "$best_cpu" "$(awk "BEGIN{print $best_rss/1024}")"
}
one "1920x1080" 0 1920x1080+0+0
one "1920x1080 + 1280x1024, Stretched 0" 0 1920x1080+0+0,1280x1024+1920+0
one "1920x1080 + 1280x1024, Stretched 1" 1 1920x1080+0+0,1280x1024+1920+0
