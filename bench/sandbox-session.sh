# Sourced by the service benches: a private XDG sandbox in $work and an Xvfb
# on its own display, both gone when the script exits ($svc is killed too),
# and the helpers that watch the service's wallpaper file and its process.
work=$(mktemp -d)
cleanup() {
    [ -n "${svc:-}" ] && kill "$svc" 2>/dev/null || true
    [ -n "${xvfb:-}" ] && kill "$xvfb" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

export XDG_CONFIG_HOME=$work/config XDG_DATA_HOME=$work/data XDG_STATE_HOME=$work/state XDG_RUNTIME_DIR=$work/runtime
mkdir -p "$XDG_CONFIG_HOME" "$XDG_DATA_HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
export WAYLAND_DISPLAY= XDG_CURRENT_DESKTOP= QT_QPA_PLATFORM=xcb ORBISCAPE_MONITORS=

exec 3< <(Xvfb -displayfd 1 -screen 0 1920x1080x24 -nolisten tcp 2>/dev/null & echo "pid $!")
read -r _ xvfb <&3
read -r num <&3
export DISPLAY=:$num

bench_name=$(basename "$0" .sh)
current=$XDG_DATA_HOME/Orbiscape/current.bmp
mtime() { stat -c %Y.%y "$current" 2>/dev/null || echo none; }
wait_change() {  # waits for current.bmp to be rewritten after $1
    local before=$1
    for _ in $(seq 1 1200); do
        [ "$(mtime)" != "$before" ] && return 0
        sleep 0.1
    done
    echo "$bench_name: no composition within 120 s" >&2
    tail -20 "$work/service.log" >&2
    exit 1
}
# A field of the service's /proc status (VmRSS, VmHWM, Threads...).
status() { awk -v k="$1:" '$1==k {print $2}' "/proc/$svc/status"; }
