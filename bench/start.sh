#!/usr/bin/env bash
# How fast the programs start and what they map, and what that leaves of a
# conversion's time:
#   - `ovix --version`, `ovix --help` and a usage error against a C program
#     that links libjpeg (bench/jpeg_start.c): RUNS runs each, taking turns,
#     medians (goal: at most 3 x);
#   - the shared objects each program maps (LD_DEBUG=files: the libraries it
#     loads, those that modules bring included, and the dynamic loader):
#     --version at most 20; `ovix-inspect MOVIE` on ovix's movie at most 25
#     and no FFmpeg; a console conversion of JPEG or PNG photos no libwx,
#     libgtk or libav*, and of BMP photos the toolkit's image module;
#   - the M set (jpg-1280: 180 JPEGs of 1280 x 960) and the L set (jpg-1920:
#     360 of 1920 x 1440), all cores, against the durable floor of
#     bench/run.sh (goals 1.2 x and 1.10 x).
#
#   bash bench/start.sh             # RUNS=30 start runs, 5 conversion runs
#   START_RUNS=100 BENCH_RUNS=3 bash bench/start.sh
set -euo pipefail
cd "$(dirname "$0")/.."

start_runs=${START_RUNS:-30}
runs=${BENCH_RUNS:-5}
data=bench/data
build=build

cmake --preset default >/dev/null
cmake --build --preset default -j 6 --target ovix ovix-inspect ovix-web bench_floor \
  render_dataset bench_start bench_jpeg_start >/dev/null

source bench/datasets.sh
render_sets "jpg-1280 png-1280 jpg-1920"

# The shared objects that "$@" loads, one a line.
mapped() {
  LD_DEBUG=files "$@" </dev/null 2>&1 >/dev/null | sed -n 's/.*file=\([^ ]*\) .*/\1/p' | sort -u
}
# Their count, with the dynamic loader.
count() { echo $(($(mapped "$@" | wc -l) + 1)); }

echo "== starts: medians of $start_runs runs, taking turns (ms)"
c_start=(
  "$build/bench_jpeg_start"
  "$build/ovix --version"
  "$build/ovix --help"
  "$build/ovix --no-such-option"
)
mapfile -t medians < <("$build/bench_start" "$start_runs" "${c_start[@]}")
printf '%-32s %8s %7s %5s %8s %5s %4s\n' program ms ratio goal objects goal ok
for i in "${!c_start[@]}"; do
  # shellcheck disable=SC2086
  objects=$(count ${c_start[$i]})
  awk -v p="${c_start[$i]#"$build/"}" -v m="${medians[$i]}" -v c="${medians[0]}" \
      -v n="$objects" -v i="$i" 'BEGIN {
    ratio = m / c
    ok = (i == 0 || (ratio <= 3 && n <= 20)) ? "yes" : "NO"
    printf "%-32s %8.2f %7.2f %5s %8d %5s %4s\n", p, m, ratio, (i ? "3" : "-"), n,
           (i ? "20" : "-"), ok }'
done

echo "== what a run maps"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/jpg" "$work/png" "$work/bmp"
for r in 0 1; do
  for c in 0 1 2; do
    ln -s "$PWD/$data/jpg-1280/view_${r}_${c}.jpg" "$work/jpg/"
    ln -s "$PWD/$data/png-1280/view_${r}_${c}.png" "$work/png/"
  done
done
# BMP photos of the same pictures, written by FFmpeg.
for f in "$work"/png/*.png; do
  ffmpeg -v error -i "$f" "$work/bmp/$(basename "${f%.png}").bmp"
done
desktop='libwx|libgtk|libgdk|libav'
for set in jpg png bmp; do
  list=$(mapped "$build/ovix" "$work/$set" 2)
  unwanted=$(echo "$list" | grep -Ec "$desktop" || true)
  toolkit=$(echo "$list" | grep -c 'ovix-toolkit-images' || true)
  case $set in
    bmp) ok=$([ "$toolkit" -eq 1 ] && echo yes || echo NO) ;;
    *) ok=$([ "$unwanted" -eq 0 ] && [ "$toolkit" -eq 0 ] && echo yes || echo NO) ;;
  esac
  printf 'ovix DIR 2 on %-4s %3d objects, %3d of libwx/libgtk/libgdk/libav*, toolkit module %s: %s\n' \
    "$set" "$(echo "$list" | wc -l)" "$unwanted" "$([ "$toolkit" -eq 1 ] && echo mapped || echo not mapped)" "$ok"
done
inspect=$(count "$build/ovix-inspect" "$work/jpg/output.mov")
ffmpeg=$(mapped "$build/ovix-inspect" "$work/jpg/output.mov" | grep -c libav || true)
echo "ovix-inspect MOVIE: $inspect objects (goal 25), $ffmpeg of FFmpeg:" \
  "$([ "$inspect" -le 25 ] && [ "$ffmpeg" -eq 0 ] && echo yes || echo NO)"

echo "== conversions against the durable all-cores floor: medians of $runs runs (s)"
printf '%-10s %6s %8s %8s %6s %5s %4s\n' "data set" frames durable ovix ratio goal ok
for s in jpg-1280 jpg-1920; do
  dir=$data/$s
  frames=$(find "$dir" -maxdepth 1 -name 'view_*' | wc -l)
  goal=$([ $s = jpg-1280 ] && echo 1.2 || echo 1.10)
  : >"$data/.durable"; : >"$data/.ovix"
  for ((i = 0; i < runs; i++)); do
    rm -f "$dir/floor.out"
    measure "$build/bench_floor" 0 "$dir" "$dir/floor.out" >>"$data/.durable"
    rm -f "$dir/floor.out" "$dir/output.mov"
    measure "$build/ovix" "$dir" 5 >>"$data/.ovix"
  done
  durable=$(cut -d' ' -f1 "$data/.durable" | median)
  ovix=$(cut -d' ' -f1 "$data/.ovix" | median)
  awk -v s=$s -v n="$frames" -v d="$durable" -v o="$ovix" -v g="$goal" 'BEGIN {
    printf "%-10s %6d %8.3f %8.3f %6.2f %5s %4s\n", s, n, d, o, o / d, g, (o / d <= g ? "yes" : "NO") }'
done
rm -f "$data/.rss" "$data/.stderr" "$data/.durable" "$data/.ovix"
echo "($(nproc) usable cores)"
