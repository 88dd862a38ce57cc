#!/usr/bin/env bash
# `ovix-inspect --frames` on a movie of another codec than JPEG, side by side
# with FFmpeg writing the same PNG files: 180 H.264 frames of 1280 x 960
# (FFmpeg's test picture, B-frames, a key frame every 12), as a QTVR 1.0
# object movie of 36 x 5 views.
#
#   bash bench/frames.sh               # 3 runs of each, alternately
#   BENCH_RUNS=5 bash bench/frames.sh
#
# Target: the export takes at most 1.5 x FFmpeg's time.
set -euo pipefail
cd "$(dirname "$0")/.."

runs=${BENCH_RUNS:-3}
data=bench/data
build=build

cmake --preset default >/dev/null
cmake --build --preset default -j 6 --target ovix-inspect >/dev/null

source bench/datasets.sh

movie=$data/h264-1280.mov
mkdir -p "$data"
if [ ! -s "$movie" ]; then
  ffmpeg -v error -y -f lavfi -i testsrc2=size=1280x960:rate=25 -frames:v 180 \
    -c:v libx264 -preset medium -bf 2 -g 12 -pix_fmt yuv420p "$data/.plain.mov"
  # The movie's user data gains ctyp 'stna' and 'NAVG': 36 columns, 5 rows,
  # one frame of 40 movie units (FFmpeg's 1000 a second) each.
  python3 - "$data/.plain.mov" "$movie" <<'EOF'
import struct, sys
data = bytearray(open(sys.argv[1], 'rb').read())
at = 0
while at + 8 <= len(data):
    size, kind = struct.unpack('>I4s', data[at:at + 8])
    if kind == b'moov':
        break
    at += size
assert kind == b'moov' and at + size == len(data), 'the movie atom must come last'
navg = struct.pack('>8H', 1, 36, 5, 0, 1, 40, 1, 0)
navg += struct.pack('>7i', *(int(v * 65536) for v in (50, 0, 360, -90, 90, 0, 0))) + b'\0' * 4
items = struct.pack('>I4s4s', 12, b'ctyp', b'stna') + struct.pack('>I4s', 8 + len(navg), b'NAVG') + navg
udta = struct.pack('>I4s', 8 + len(items), b'udta') + items
data[at:at + 4] = struct.pack('>I', size + len(udta))
open(sys.argv[2], 'wb').write(bytes(data + udta))
EOF
  rm -f "$data/.plain.mov"
fi

out=$data/frames
: >"$data/.ovix"; : >"$data/.ffmpeg"
for ((i = 0; i < runs; i++)); do
  rm -rf "$out"
  seconds "$build/ovix-inspect" --frames "$out" "$movie" >>"$data/.ovix"
  rm -rf "$out"; mkdir -p "$out"
  seconds ffmpeg -v error -i "$movie" -f image2 "$out/%04d.png" >>"$data/.ffmpeg"
done
rm -rf "$out"

ovix=$(median <"$data/.ovix")
ffmpeg=$(median <"$data/.ffmpeg")
awk -v o="$ovix" -v f="$ffmpeg" -v cores="$(nproc)" 'BEGIN {
  r = o / f
  printf "%-44s %8s\n", "figure", "value"
  printf "%-44s %8.3f\n", "ovix-inspect --frames (s, median)", o
  printf "%-44s %8.3f\n", "ffmpeg writing the PNGs (s, median)", f
  printf "%-44s %8.2f  target <= 1.5: %s (%d cores)\n", "ratio", r, (r <= 1.5 ? "ok" : "MISSED"), cores
}'
