#!/usr/bin/env bash
# Runs every fuzz target of a fuzz build for a bounded time each, starting from
# its seed corpus in tests/fuzz/corpus/<target>. New inputs gather in
# BUILD/fuzz/corpus/<target>; a crash leaves its input in BUILD/fuzz/crashes/<target>/.
# Usage: run-fuzz.sh [BUILD_DIR] [SECONDS] [TARGET...]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-build-fuzz}" && pwd)
seconds=${2:-60}
shift $(( $# < 2 ? $# : 2 ))
suppressions="$root/scripts/sanitizer-suppressions.txt"
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1:symbolize=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-halt_on_error=1:print_stacktrace=1}
export LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$suppressions:print_suppressions=0}

# The settings target writes its file on every input: keep that in memory.
[ -z "${TMPDIR:-}" ] && [ -d /dev/shm ] && [ -w /dev/shm ] && export TMPDIR=/dev/shm

targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  for bin in "$build"/fuzz/fuzz_*; do
    [ -x "$bin" ] && targets+=("$(basename "$bin" | sed 's/^fuzz_//')")
  done
fi
[ ${#targets[@]} -gt 0 ] || { echo "run-fuzz: no fuzz targets in $build/fuzz" >&2; exit 1; }

failed=()
for t in "${targets[@]}"; do
  bin="$build/fuzz/fuzz_$t"
  seed="$root/tests/fuzz/corpus/$t"
  work="$build/fuzz/corpus/$t"
  crashes="$build/fuzz/crashes/$t"
  mkdir -p "$work" "$crashes"
  echo "== fuzz_$t for ${seconds}s"
  if ! "$bin" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len=8192 \
      -print_final_stats=1 -artifact_prefix="$crashes/" "$work" "$seed" >"$build/fuzz/$t.log" 2>&1; then
    failed+=("$t")
    echo "fuzz_$t FAILED; input kept in $crashes/, log in $build/fuzz/$t.log" >&2
    grep -E "ERROR|runtime error|fuzz_$t:" "$build/fuzz/$t.log" | head -5 >&2 || true
  else
    grep -E "stat::number_of_executed_runs|cov:" "$build/fuzz/$t.log" | tail -2
  fi
done
if [ ${#failed[@]} -gt 0 ]; then
  echo "run-fuzz: crashes in: ${failed[*]}" >&2
  exit 1
fi
echo "run-fuzz: ${#targets[@]} targets ran ${seconds}s each without a crash"
