#!/usr/bin/env bash
# Runs the whole test suite of a build made with ORBISCAPE_SANITIZE=ON: any
# AddressSanitizer, LeakSanitizer or UBSan report fails the test that made it.
# Leaks are suppressed only inside system libraries (scripts/sanitizer-suppressions.txt).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-build-sanitize}
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:halt_on_error=1:abort_on_error=0:strict_init_order=1:check_initialization_order=1:detect_stack_use_after_return=0}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-halt_on_error=1:print_stacktrace=1}
export LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$root/scripts/sanitizer-suppressions.txt:print_suppressions=0}
exec "$root/scripts/run-tests.sh" "$build"
