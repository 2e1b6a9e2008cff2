#!/usr/bin/env bash
# The house rules a tool can keep: the layout of .clang-format and the small
# clang-tidy set of .clang-tidy, over every C++ file in the tree.
set -euo pipefail
build=${1:-build}
cd "$(dirname "$0")/.."
mapfile -t files < <(git ls-files '*.cpp' '*.h' '*.c')
status=0
if ! clang-format --dry-run --Werror "${files[@]}"; then
  echo "lint: formatting differs from .clang-format (run: clang-format -i FILE)" >&2
  status=1
fi
report=$(mktemp)
trap 'rm -f "$report"' EXIT
mapfile -t sources < <(printf '%s\n' "${files[@]}" | grep -E '\.cpp$' | grep -v '^tests/fuzz/')
if ! printf '%s\n' "${sources[@]}" |
    xargs -P "$(nproc)" -n 8 clang-tidy -p "$build" --quiet > "$report" 2>&1; then
  grep -E 'error:|warning:' "$report" | sort -u >&2
  echo "lint: clang-tidy found the problems above" >&2
  status=1
fi
exit $status
