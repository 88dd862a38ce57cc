#!/usr/bin/env bash
# Times the converter against the codec floor, on turntable data sets that it
# renders once into bench/data (not committed; about 1.3 GB, two minutes).
#
#   bash bench/run.sh              # every data set, 5 runs per figure
#   BENCH_RUNS=3 BENCH_SETS="jpg-1280 png-1280" bash bench/run.sh
#
# For each data set and each of three settings -- all cores, the process held
# to cores 0 and 1 (taskset), and one worker (OVIX_WORKERS=1) -- it runs
# bench_floor (read, decode and encode the same files with libjpeg-turbo and
# libpng directly, with as many threads as the converter has workers) and
# `ovix DIR ROWS </dev/null`, alternately, and prints the medians: wall time,
# frames per second, the ratio to the floor, and peak resident memory of
# each. A fresh conversion is timed: output.mov is removed before each run, as
# replacing an old movie also pays for freeing the old file's blocks.
# "durable" is the floor plus writing its JPEGs to one file and flushing it to
# the disk, which the converter must do too.
set -euo pipefail
cd "$(dirname "$0")/.."

runs=${BENCH_RUNS:-5}
sets=${BENCH_SETS:-"jpg-1280 png-1280 jpg-1920 png-1920 jpg-1920-180 png-1920-180"}
data=bench/data
build=build

cmake --preset default >/dev/null
cmake --build --preset default -j 6 --target ovix bench_floor render_dataset >/dev/null

source bench/datasets.sh
render_sets "$sets"


cores=$(nproc)
printf '%-13s %6s %-8s %8s %8s %8s %7s %6s %5s %8s %8s %8s %4s\n' \
  "data set" frames setting floor_s durable ovix_s fps ratio goal floorMiB ovixMiB limitMiB ok
for s in $sets; do
  dir=$data/$s
  frames=$(find "$dir" -maxdepth 1 -name 'view_*' | wc -l)
  for setting in all two one; do
    # The goals: JPEG inputs cost little beyond the codecs, so the fixed costs
    # of a run show most there.
    case $s-$setting in
      jpg*-all) goal=1.25 ;; jpg*-two) goal=1.10 ;; jpg*-one) goal=1.05 ;;
      png*-all) goal=1.15 ;; png*-two) goal=1.3 ;; png*-one) goal=1.2 ;;
    esac
    case $setting in
      all) pin=(); threads=0; env=() ;;
      two) pin=(taskset -c 0,1); threads=0; env=() ;;
      one) pin=(); threads=1; env=(env OVIX_WORKERS=1) ;;
    esac
    : >"$data/.floor"; : >"$data/.durable"; : >"$data/.ovix"
    for ((i = 0; i < runs; i++)); do
      measure "${pin[@]}" "$build/bench_floor" "$threads" "$dir" >>"$data/.floor"
      if [ "$setting" = all ]; then
        rm -f "$dir/floor.out"
        measure "$build/bench_floor" 0 "$dir" "$dir/floor.out" >>"$data/.durable"
        rm -f "$dir/floor.out"
      fi
      rm -f "$dir/output.mov"
      measure "${pin[@]}" "${env[@]}" "$build/ovix" "$dir" 5 >>"$data/.ovix"
    done
    floor=$(cut -d' ' -f1 "$data/.floor" | median)
    floorRss=$(cut -d' ' -f2 "$data/.floor" | median)
    durable=$( [ -s "$data/.durable" ] && cut -d' ' -f1 "$data/.durable" | median || echo -)
    ovix=$(cut -d' ' -f1 "$data/.ovix" | median)
    ovixRss=$(cut -d' ' -f2 "$data/.ovix" | median)
    awk -v s="$s" -v n="$frames" -v set="$setting" -v f="$floor" -v d="$durable" -v o="$ovix" \
        -v g="$goal" -v fr="$floorRss" -v or="$ovixRss" 'BEGIN {
      ratio = o / f; limit = 2 * fr / 1024 + 64
      ok = (ratio <= g && or / 1024 <= limit) ? "yes" : "NO"
      printf "%-13s %6d %-8s %8.3f %8s %8.3f %7.1f %6.2f %5.2f %8.0f %8.0f %8.0f %4s\n",
             s, n, set, f, (d == "-" ? "-" : sprintf("%.3f", d)), o, n / o, ratio, g,
             fr / 1024, or / 1024, limit, ok }'
  done
done
rm -f "$data/.rss" "$data/.stderr" "$data/.floor" "$data/.durable" "$data/.ovix"
echo "($cores usable cores; two = taskset -c 0,1; one = OVIX_WORKERS=1 against a one-thread floor)"
