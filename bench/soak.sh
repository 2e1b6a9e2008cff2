#!/usr/bin/env bash
# Soak run of the tray service: N compositions (300 by default) at 1920x1080 in
# one process, each asked for through the command sink ("apply"), with the
# options dialog and its preview open from a third to two thirds of the way.
# Prints peak and current RSS (and its anonymous part, the rest being mapped
# library code) at 10, 100 and N compositions, open descriptors
# and threads at the start, with the dialog open, after it closed (no Generator
# left) and at the end. Run on demand: bench/soak.sh [build-dir] [count]
set -euo pipefail

build=${1:-build}
count=${2:-300}
bin="$(cd "$build/bin" && pwd)/orbiscape"
. "$(dirname "$0")/sandbox-session.sh"

# No periodic refreshes or downloads in the way: only our requests compose.
"$bin" settings set UpdateFreq 3600000 >/dev/null
"$bin" settings set UpdateFreqBattery 3600000 >/dev/null
"$bin" settings set AutoUpdateClouds 0 >/dev/null
"$bin" settings set UpdateFeedUrl http://127.0.0.1:9/none.xml >/dev/null

"$bin" >"$work/service.log" 2>&1 &
svc=$!

send() { python3 -c 'import socket,sys; s=socket.socket(socket.AF_UNIX); s.connect(sys.argv[1]); s.sendall((sys.argv[2]+"\n").encode()); s.recv(16)' "$XDG_RUNTIME_DIR/OrbiscapeCommandSink" "$1"; }
report() {
    printf '%-22s peak RSS %6d KiB  RSS %6d KiB (anonymous %6d)  fds %3d  threads %3d\n' "$1" "$(status VmHWM)" \
        "$(status VmRSS)" "$(status RssAnon)" "$(ls "/proc/$svc/fd" | wc -l)" "$(status Threads)"
}
# Escape on the options dialog: its Cancel, which ends its preview Generator.
close_dialog() {
    local id
    id=$(xdotool search --sync --onlyvisible --name '^Orbiscape$' | head -1)
    xdotool windowfocus --sync "$id" key Escape
    for _ in $(seq 1 100); do
        xdotool search --onlyvisible --name '^Orbiscape$' >/dev/null 2>&1 || return 0
        sleep 0.1
    done
    echo "soak: the options dialog did not close" >&2
    exit 1
}

wait_change none
until [ -S "$XDG_RUNTIME_DIR/OrbiscapeCommandSink" ]; do sleep 0.1; done
sleep 1
report "start (1 composition)"
start=$(date +%s)
for i in $(seq 1 "$count"); do
    [ "$i" -eq $((count / 3)) ] && "$bin" options
    before=$(mtime)
    send apply
    wait_change "$before"
    # The dialog's "apply" on opening composes once more; let it end too.
    [ "$i" -eq $((count / 3)) ] && { before=$(mtime); sleep 2; report "dialog open"; }
    if [ "$i" -eq $((2 * count / 3)) ]; then
        close_dialog
        sleep 2
        report "dialog closed"
    fi
    case $i in 10|100|"$count") report "after $i";; esac
done
echo "$count compositions in $(( $(date +%s) - start )) s"
# The last run's thread still writes and frees for a moment after the file.
sleep 2
report "idle at the end"
send exit
wait "$svc" || true
svc=
