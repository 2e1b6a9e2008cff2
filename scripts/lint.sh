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
mapfile -t sources < <(printf '%s\n' "${files[@]}" | grep -E '\.cpp$' | grep -v '^tests/fuzz/')
# Every core at once; files unchanged since they last passed are not checked again.
if ! scripts/lint-tidy.py "$build" "${sources[@]}"; then
  echo "lint: clang-tidy found the problems above" >&2
  status=1
fi
exit $status
