#!/usr/bin/env bash
# Commands that draw nothing against one cold render: their wall time (hyperfine,
# mean) as a fraction of `orbiscape render` at 1920x1080, and the shared objects
# each loads (LD_DEBUG=libs). Run: bench/light-commands.sh [build-dir]
# (ORBISCAPE=/path/to/orbiscape measures another build of the program).
set -euo pipefail
build=${1:-build}
bin=${ORBISCAPE:-"$(cd "$build/bin" && pwd)/orbiscape"}
images="$(cd "$build/bin" && pwd)/images"
command -v hyperfine >/dev/null || { echo "light-commands.sh: needs hyperfine (apt-get install hyperfine)" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export XDG_CONFIG_HOME=$work/config XDG_DATA_HOME=$work/data XDG_STATE_HOME=$work/state XDG_RUNTIME_DIR=$work/run
mkdir -p "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
unset DISPLAY WAYLAND_DISPLAY ORBISCAPE_MONITORS
"$bin" settings set Images "$images" >/dev/null

mean() {  # mean wall seconds of a command line
    hyperfine -N --warmup "$1" --runs "$2" --export-json "$work/h.json" "${@:3}" >/dev/null 2>&1
    python3 -c 'import json,sys; print(json.load(open(sys.argv[1]))["results"][0]["mean"])' "$work/h.json"
}
calc() { awk "BEGIN {print $1}"; }
loaded() { LD_DEBUG=libs "$@" 2>&1 >/dev/null | grep -c 'calling init:' || true; }
heavy() {
    LD_DEBUG=libs "$@" 2>&1 >/dev/null | grep 'calling init:' |
        grep -oE 'lib(GL|EGL|GLX|GLdispatch|Qt6Gui|Qt6Widgets|opencv_[a-z]+|png16|jpeg|tiff|webp|gdal)[^/ ]*\.so' |
        sed 's/\.so.*//' | sort -u | tr '\n' ' '
}

render=$(mean 1 5 "$bin render --size 1920x1080 --output $work/earth.png")
printf '%-34s %9s %9s %8s  %s\n' "command" "wall (ms)" "x render" "objects" "GL, Qt GUI or codec loaded"
printf '%-34s %9.1f %9s %8s\n' "render --size 1920x1080" "$(calc "$render * 1000")" "1" \
    "$(loaded "$bin" render --size 64x32 --output "$work/small.png")"
for cmd in "--help" "--version" "settings get SphereSize" "settings set SphereSize 50"; do
    # shellcheck disable=SC2086
    t=$(mean 3 30 "$bin $cmd")
    # shellcheck disable=SC2086
    printf '%-34s %9.1f %9.3f %8s  %s\n' "$cmd" "$(calc "$t * 1000")" "$(calc "$t / $render")" \
        "$(loaded "$bin" $cmd)" "$(heavy "$bin" $cmd)"
done
