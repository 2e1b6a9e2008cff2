#!/usr/bin/env bash
# Runs the whole test suite; tests that need a display start their own Xvfb.
set -euo pipefail
build=${1:-build}
cd "$build"
export QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen}
ctest --output-on-failure -j "$(nproc)" --timeout 600
