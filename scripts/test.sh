#!/usr/bin/env bash
# Builds ovix twice -- optimised, and with AddressSanitizer + UndefinedBehaviorSanitizer --
# and runs the whole test suite on both, inside a virtual display for the dialog tests.
# A test that needs a missing tool (ctest labels ffmpeg, libquicktime, browser,
# display, valgrind) skips; here, where scripts/setup.sh installed every tool, such a skip
# fails the run.
set -euo pipefail
cd "$(dirname "$0")/.."

jobs=$(nproc)
tool_labels='ffmpeg|libquicktime|browser|display|valgrind'
run_suite() {
  local preset=$1
  local log
  log=$(mktemp)
  trap 'rm -f "$log"' RETURN
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" -j "$jobs"
  xvfb-run -a -s "-screen 0 1280x1024x24" ctest --preset "$preset" -j "$jobs" --no-tests=error |
    tee "$log"
  # Test numbers: those that need a tool, and those that skipped.
  local skipped
  skipped=$(comm -12 \
    <(ctest --preset "$preset" -N -L "$tool_labels" | sed -n 's/^ *Test *#\([0-9]*\):.*/\1/p' | sort) \
    <(sed -n 's/.*Test *#\([0-9]*\):.*\*\*\*Skipped.*/\1/p' "$log" | sort))
  if [ -n "$skipped" ]; then
    echo "These tests skipped for want of a tool that scripts/setup.sh installs:"
    for n in $skipped; do
      ctest --preset "$preset" -N -I "$n,$n" | sed -n 's/^ *Test *#[0-9]*: /  /p'
    done
    return 1
  fi
}

run_suite default
ASAN_OPTIONS=detect_leaks=0:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  run_suite sanitize
