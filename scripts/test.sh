#!/usr/bin/env bash
# Builds ovix twice -- optimised, and with AddressSanitizer + UndefinedBehaviorSanitizer --
# and runs the whole test suite on both, inside a virtual display for the dialog tests.
set -euo pipefail
cd "$(dirname "$0")/.."

jobs=$(nproc)
run_suite() {
  local preset=$1
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" -j "$jobs"
  xvfb-run -a -s "-screen 0 1280x1024x24" ctest --preset "$preset" -j "$jobs"
}

run_suite default
ASAN_OPTIONS=detect_leaks=0:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  run_suite sanitize
