#!/usr/bin/env bash
# Runs the renderer's and the service's tests of a build made with
# ORBISCAPE_TSAN=ON: any data race ThreadSanitizer reports fails the test
# that made it. Reports inside uninstrumented system libraries are suppressed
# (scripts/tsan-suppressions.txt).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-build-tsan}
cd "$build"
# Accesses that uninstrumented libraries make through intercepted calls (a
# mutex destroyed, a buffer copied inside Qt) are not checked: the locks they
# take still order our code, and Debian 12's runtime can fail its own CHECK
# while building such a report before the suppressions are consulted.
export TSAN_OPTIONS=${TSAN_OPTIONS:-halt_on_error=1:second_deadlock_stack=1:ignore_noninstrumented_modules=1:suppressions=$root/scripts/tsan-suppressions.txt}
export QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen}
ctest --output-on-failure -j "$(nproc)" -L '^(renderer|service)$'
