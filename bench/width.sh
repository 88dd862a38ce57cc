#!/usr/bin/env bash
# Times `ovix --width 1600` against today's full-size conversion, on the data
# sets bench/run.sh renders (into bench/data; rendered on the first run).
#
#   bash bench/width.sh              # 5 runs per figure
#   BENCH_RUNS=3 bash bench/width.sh
#
# On jpg-1920 (360 JPEG photos of 1920 x 1440) it runs `ovix DIR 5` and
# `ovix --width 1600 DIR 5` alternately, on all cores, and prints the medians
# of wall time and peak resident memory, and the ratio of the two times: the
# goal is 1.25 at most. Then it runs --width 1600 on jpg-1920-180, the same
# frames half as many, to show that memory does not grow with the frame count:
# the goal is that 360 frames take at most 1.10 x the memory of 180 (plus 8
# MiB for what a longer movie's tables take).
set -euo pipefail
cd "$(dirname "$0")/.."

runs=${BENCH_RUNS:-5}
data=bench/data
build=build
width=1600

cmake --preset default >/dev/null
cmake --build --preset default -j 6 --target ovix render_dataset >/dev/null

source bench/datasets.sh
render_sets "jpg-1920 jpg-1920-180"


# Median time and memory of `ovix OPTIONS DIR 5` over the runs, as "<s> <KiB>".
: >"$data/.full"; : >"$data/.scaled"; : >"$data/.half"
for ((i = 0; i < runs; i++)); do
  rm -f "$data/jpg-1920/output.mov"
  measure "$build/ovix" "$data/jpg-1920" 5 >>"$data/.full"
  rm -f "$data/jpg-1920/output.mov"
  measure "$build/ovix" --width "$width" "$data/jpg-1920" 5 >>"$data/.scaled"
  rm -f "$data/jpg-1920-180/output.mov"
  measure "$build/ovix" --width "$width" "$data/jpg-1920-180" 5 >>"$data/.half"
done
rm -f "$data/jpg-1920/output.mov" "$data/jpg-1920-180/output.mov"

column() { cut -d' ' -f"$2" "$data/.$1" | median; }
full=$(column full 1); fullRss=$(column full 2)
scaled=$(column scaled 1); scaledRss=$(column scaled 2)
half=$(column half 1); halfRss=$(column half 2)
awk -v f="$full" -v fr="$fullRss" -v s="$scaled" -v sr="$scaledRss" -v h="$half" -v hr="$halfRss" \
    -v w="$width" -v n="$runs" 'BEGIN {
  printf "%-13s %6s %-13s %8s %7s %8s\n", "data set", "frames", "frames made", "ovix_s", "fps", "ovixMiB"
  printf "%-13s %6d %-13s %8.3f %7.1f %8.0f\n", "jpg-1920", 360, "1920 x 1440", f, 360 / f, fr / 1024
  printf "%-13s %6d %-13s %8.3f %7.1f %8.0f\n", "jpg-1920", 360, w " x 1200", s, 360 / s, sr / 1024
  printf "%-13s %6d %-13s %8.3f %7.1f %8.0f\n", "jpg-1920-180", 180, w " x 1200", h, 180 / h, hr / 1024
  ratio = s / f; memory = sr / hr
  okTime = ratio <= 1.25 ? "yes" : "NO"
  okMemory = sr <= 1.10 * hr + 8192 ? "yes" : "NO"
  printf "--width %d against full size: %.2f x (goal 1.25): %s\n", w, ratio, okTime
  printf "memory, 360 frames against 180: %.2f x (goal 1.10 + 8 MiB): %s\n", memory, okMemory
  printf "(medians of %d runs, all cores)\n", n }'
rm -f "$data/.rss" "$data/.stderr" "$data/.full" "$data/.scaled" "$data/.half"
