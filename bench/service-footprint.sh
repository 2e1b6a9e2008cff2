#!/usr/bin/env bash
# The resident tray service after N compositions (20 by default) with the
# options dialog closed: its RSS (and the anonymous part), the shared objects it
# has mapped, and whether a GL driver is among them. The compositions are
# periodic refreshes (the one-minute period scaled down to 1.2 s by
# ORBISCAPE_TIME_SCALE) and one settings change; nothing is fetched (no
# cloud source, update feed at 127.0.0.1). Run: bench/service-footprint.sh [build-dir] [count]
# (ORBISCAPE=/path/to/orbiscape measures another build of the program).
set -euo pipefail

build=${1:-build}
count=${2:-20}
bin=${ORBISCAPE:-"$(cd "$build/bin" && pwd)/orbiscape"}
images="$(cd "$build/bin" && pwd)/images"
. "$(dirname "$0")/sandbox-session.sh"

set_setting() { "$bin" settings set "$1" "$2" >/dev/null; }
set_setting Images "$images"
set_setting CenterOn 1001
set_setting CloudImageUrl ""
set_setting AutoUpdateClouds 0
set_setting UpdateFeedUrl http://127.0.0.1:9/none.xml
set_setting CheckForUpdates 0
set_setting UpdateFreq 60000
set_setting UpdateFreqBattery 60000

ORBISCAPE_TIME_SCALE=0.02 "$bin" >"$work/service.log" 2>&1 &
svc=$!

# No child of the service still running (a composition in a child process).
wait_children() {
    for _ in $(seq 1 600); do
        [ -z "$(cat /proc/"$svc"/task/*/children 2>/dev/null | tr -d ' ')" ] && return 0
        sleep 0.1
    done
}

start=$(date +%s.%N)
last=none
for _ in $(seq 1 "$count"); do
    wait_change "$last"
    last=$(mtime)
done
# The last one asked for: refreshes off, the settings applied.
set_setting UpdateFreq 3600000
set_setting UpdateFreqBattery 3600000
wait_change "$last"
wait_children
end=$(date +%s.%N)
sleep 2

libs=$(awk '$6 ~ /\.so/ {print $6}' "/proc/$svc/maps" | sort -u)
gl=$( (grep -E 'libgallium|swrast_dri|libLLVM|_dri\.so' <<<"$libs" || true) | xargs -r -n1 basename | tr '\n' ' ')
printf 'compositions   %d in %.1f s\n' "$((count + 1))" "$(awk "BEGIN {print $end - $start}")"
printf 'RSS            %d KiB (anonymous %d KiB), peak %d KiB, threads %d\n' "$(status VmRSS)" "$(status RssAnon)" \
    "$(status VmHWM)" "$(status Threads)"
printf 'shared objects %d mapped\n' "$(wc -l <<<"$libs")"
printf 'GL driver      %s\n' "${gl:-not mapped}"
