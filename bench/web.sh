#!/usr/bin/env bash
# The web site's figures, on the benchmark's photo sets (rendered once into
# bench/data by datasets.sh): L is jpg-1920 (360 JPEG photos of 1920 x 1440,
# 72 x 5), M is jpg-1280 (180 of 1280 x 960, 36 x 5).
#
#   bash bench/web.sh                 # 3 runs for the export's speed
#   BENCH_RUNS=5 bash bench/web.sh
#
# The export's speed: `ovix` converting L and `ovix-web` writing L's site
# with every size, alternately in the same run, medians of the wall times.
# Then, in headless Chromium with DevTools throttling (bench/web_bench.js),
# over a static server on the loopback address with the cache off, on L: a
# phone (390 x 844, device pixel ratio 3) on Fast 3G (180 kB/s, 562 ms) --
# when the start view is on the screen and drawn, and whether a touch drag
# at 4 s shows another view -- and on "4G" (1.0 MB/s, 150 ms) -- when it is
# drawn and the bytes once loading settles; a desktop of 1920 x 1080 -- the
# bytes and how much the frames drawn are enlarged; a zoom to 4 x at
# 1280 x 800 on L converted with --zoom; and the fit of M and L at 1280 x 800.
set -euo pipefail
cd "$(dirname "$0")/.."

runs=${BENCH_RUNS:-3}
data=bench/data
build=build

cmake --preset default >/dev/null
cmake --build --preset default -j 6 --target ovix ovix-web render_dataset >/dev/null

source bench/datasets.sh
render_sets "jpg-1920 jpg-1280"

sites=$data/web
rm -rf "$sites"
mkdir -p "$sites"
: >"$data/.ovix"; : >"$data/.web"
for ((i = 0; i < runs; i++)); do
  rm -f "$data/jpg-1920/output.mov"
  seconds "$build/ovix" "$data/jpg-1920" 5 >>"$data/.ovix"
  rm -rf "$sites/L"
  seconds "$build/ovix-web" "$data/jpg-1920/output.mov" "$sites/L" >>"$data/.web"
done
rm -f "$data/jpg-1280/output.mov"
"$build/ovix" "$data/jpg-1280" 5 </dev/null >/dev/null
"$build/ovix-web" "$data/jpg-1280/output.mov" "$sites/M" >/dev/null
rm -f "$data/jpg-1920/output.mov"
"$build/ovix" --zoom "$data/jpg-1920" 5 </dev/null >/dev/null
"$build/ovix-web" "$data/jpg-1920/output.mov" "$sites/LZ" >/dev/null
rm -f "$data/jpg-1920/output.mov"

ovix=$(median <"$data/.ovix")
web=$(median <"$data/.web")
printf '%-48s %14s  %-12s %s\n' figure value target ok
awk -v o="$ovix" -v w="$web" 'BEGIN {
  printf "%-48s %14.2f  %-12s\n", "ovix converting L (s)", o, ""
  printf "%-48s %14.2f  %-12s\n", "ovix-web on L, every size (s)", w, ""
  printf "%-48s %14.2f  %-12s %s\n", "ovix-web / ovix", w / o, "<= 1.3", (w / o <= 1.3) ? "yes" : "NO" }'
du -sb "$sites/L"/ovix-*/*/ | awk '{n = split($2, p, "/"); printf "%-48s %14.1f\n", "L site: frames " p[n - 1] " wide (MB)", $1 / 1e6}'
node bench/web_bench.js "$sites/L" "$sites/M" "$sites/LZ"
rm -f "$data/.stderr" "$data/.ovix" "$data/.web"
echo "($(nproc) usable cores; medians of $runs runs for the export)"
