#!/usr/bin/env bash
# Compiles and links every GLSL text the programs hand the GL driver with
# glslangValidator (glslang-tools), each program's two stages together, every
# variant of the Earth program included. Silent when all pass.
#   scripts/check-shaders.sh BUILD       the texts of BUILD/tools/orbiscape-shader-texts
#   scripts/check-shaders.sh --dir DIR   the texts already in DIR (NAME.vert with NAME.frag)
set -euo pipefail

if ! command -v glslangValidator >/dev/null 2>&1; then
  echo "check-shaders: glslangValidator is missing (scripts/install-deps.sh installs glslang-tools)" >&2
  exit 1
fi

if [ "${1:-}" = "--dir" ]; then
  dir=${2:?usage: check-shaders.sh --dir DIR}
else
  build=${1:-build}
  dir=$(mktemp -d)
  trap 'rm -rf "$dir"' EXIT
  "$build/tools/orbiscape-shader-texts" "$dir"
fi

shopt -s nullglob
checked=0
failed=0
for stage in "$dir"/*.vert "$dir"/*.frag; do
  base=${stage%.*}
  if [ ! -f "$base.vert" ] || [ ! -f "$base.frag" ]; then
    echo "check-shaders: $(basename "$stage") has no partner stage" >&2
    failed=$((failed + 1))
  fi
done
for vert in "$dir"/*.vert; do
  base=${vert%.vert}
  [ -f "$base.frag" ] || continue
  checked=$((checked + 1))
  if ! out=$(glslangValidator -l "$vert" "$base.frag" 2>&1); then
    echo "check-shaders: $(basename "$base") fails:" >&2
    printf '%s\n' "$out" >&2
    failed=$((failed + 1))
  fi
done
if [ "$checked" -eq 0 ]; then
  echo "check-shaders: no shader texts in $dir" >&2
  exit 1
fi
if [ "$failed" -ne 0 ]; then
  echo "check-shaders: $failed of $checked programs fail" >&2
  exit 1
fi
