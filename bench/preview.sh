#!/usr/bin/env bash
# Times the dialog's preview on the photo sets of bench/run.sh (rendered into
# bench/data once, as there): bench_preview opens the real dialog in a virtual
# display, browses the set and measures what a user waits for.
#
#   bash bench/preview.sh              # jpg-1920 and png-1280, 5 runs each
#   BENCH_RUNS=3 BENCH_SETS=png-1280 bash bench/preview.sh
#
# It prints the median of each figure over the runs, and whether every one
# meets its goal:
#   placeholder  the page of placeholders after the picker closes     <= 0.2 s
#   arrived      every thumbnail made, after the picker closes
#   reference    the codecs alone decoding the same files on every core
#                (JPEG at 1/8 scale, PNG in full)
#   ratio        arrived / reference                                  <= 1.5
#   shown        the page showing every thumbnail (the page is set at most
#                every 100 ms, so up to that much after "arrived")
#   blocked      the longest the event loop did not turn              <= 100 ms
#   relayout     the slowest Rows or flip change, painted             <= 50 ms
#   peak RSS     of the process                                       <= 250 MiB
set -euo pipefail
cd "$(dirname "$0")/.."

runs=${BENCH_RUNS:-5}
sets=${BENCH_SETS:-"jpg-1920 png-1280"}
data=bench/data
build=build

cmake --preset default >/dev/null
cmake --build --preset default -j 6 --target bench_preview render_dataset >/dev/null

source bench/datasets.sh
render_sets "$sets"

printf '%-9s %6s %11s %8s %9s %6s %6s %10s %11s %9s %4s\n' \
  "data set" images placeholder arrived reference ratio shown blocked_ms relayout_ms peakMiB ok
for s in $sets; do
  for ((i = 0; i < runs; i++)); do
    rm -f "$data/$s/output.mov"
    xvfb-run -a -s "-screen 0 1280x1024x24" "$build/bench_preview" "$data/$s" 5
  done | awk -v s="$s" '
    { for (f = 1; f <= NF; f++) v[f, NR] = $f; n = NR }
    function median(f,   i, j, t, a) {
      for (i = 1; i <= n; i++) a[i] = v[f, i]
      for (i = 2; i <= n; i++) for (j = i; j > 1 && a[j - 1] > a[j]; j--) { t = a[j]; a[j] = a[j - 1]; a[j - 1] = t }
      return (n % 2) ? a[(n + 1) / 2] : (a[n / 2] + a[n / 2 + 1]) / 2
    }
    END {
      ok = (median(2) <= 0.2 && median(6) <= 1.5 && median(7) <= 100 && median(8) <= 50 && median(9) <= 250) ? "yes" : "NO"
      printf "%-9s %6d %11.3f %8.3f %9.3f %6.2f %6.3f %10.0f %11.0f %9.0f %4s\n",
             s, median(1), median(2), median(3), median(5), median(6), median(4), median(7), median(8), median(9), ok
    }'
done
echo "($(nproc) usable cores)"
