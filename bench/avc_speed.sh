#!/bin/sh
# Decode speed of decoder A against ffmpeg: a 1280x720, 300-picture I/P/B
# x264 stream in decoder A's subset (two B frames per anchor), every picture
# decoded by decoder A (the processor's forms) and by `ffmpeg -threads 1
# -cpuflags 0`; prints both times and their ratio, and for the whole process
# also the ratio against ffmpeg -threads 1 with its SIMD. Then the same for
# field pairs: a 704x576, 200-frame source cut into its top and bottom
# fields, each coded by x264 (one reference, the bottom stream led by the top
# stream's I picture) and spliced into field pictures by
# tools/avc-field-splice.
#
# usage: bench/avc_speed.sh [BUILD_DIR] [RUNS]   (default build/release, 3)
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build/release}
runs=${2:-3}
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
ffmpeg -v error -f lavfi -i testsrc2=size=1280x720:rate=25 -frames:v 300 -pix_fmt yuv420p \
  -f rawvideo -y "$tmp/src.yuv"
x264 --quiet --no-progress --profile main --no-cabac --ref 1 --partitions p8x8,b8x8,i4x4 \
  --no-8x8dct --bframes 2 --b-adapt 0 --b-pyramid none --direct temporal --weightp 0 --no-weightb \
  --qp 26 --aq-mode 0 --no-mbtree --no-psy --subme 5 --chroma-qp-offset 0 --keyint 16 \
  --min-keyint 16 --no-scenecut --threads 1 --stitchable --input-res 1280x720 --fps 25 \
  -o "$tmp/hd.264" "$tmp/src.yuv" 2>/dev/null
"$build/tools/avc-bench" "$tmp/hd.264" "$runs"
"$build/tools/avc-bench" --groups "$tmp/hd.nqm" "$tmp/hd.264"
best() {  # seconds of the fastest of $runs runs of the command
  b=""
  i=0
  while [ $i -lt "$runs" ]; do
    s=$(date +%s.%N)
    "$@" > /dev/null 2>&1
    e=$(date +%s.%N)
    b=$(echo "$s $e $b" | awk '{ t = $2 - $1; if ($3 == "" || t < $3) print t; else print $3 }')
    i=$((i + 1))
  done
  echo "$b"
}
ours=$(best "$build/tools/nqmvr-decode" -q "$tmp/hd.nqm")
theirs=$(best ffmpeg -v error -nostdin -threads 1 -cpuflags 0 -i "$tmp/hd.264" -f null -)
simd=$(best ffmpeg -v error -nostdin -threads 1 -i "$tmp/hd.264" -f null -)
echo "$ours $theirs" | awk '{ printf "whole process: nqmvr-decode %.1f ms, ffmpeg -cpuflags 0 %.1f ms, ratio %.2f\n", 1e3 * $1, 1e3 * $2, $1 / $2 }'
echo "$ours $simd" | awk '{ printf "whole process: nqmvr-decode %.1f ms, ffmpeg with its SIMD %.1f ms, ratio %.2f\n", 1e3 * $1, 1e3 * $2, $1 / $2 }'

ffmpeg -v error -f lavfi -i testsrc2=size=704x576:rate=25,scroll=h=0.02:v=0.01 -frames:v 200 \
  -pix_fmt yuv420p -f rawvideo -y "$tmp/src.yuv"
for f in top bottom; do
  ffmpeg -v error -f rawvideo -pix_fmt yuv420p -s 704x576 -i "$tmp/src.yuv" -vf field=$f \
    -f rawvideo -y "$tmp/$f.yuv"
done
head -c $((704 * 288 * 3 / 2)) "$tmp/top.yuv" > "$tmp/lead.yuv"
cat "$tmp/bottom.yuv" >> "$tmp/lead.yuv"
for f in top lead; do
  x264 --quiet --no-progress --profile main --no-cabac --ref 1 --partitions p8x8,i4x4 \
    --no-8x8dct --bframes 0 --weightp 0 --qp 26 --aq-mode 0 --no-mbtree --no-psy --subme 5 \
    --chroma-qp-offset 0 --keyint 250 --no-scenecut --threads 1 --stitchable \
    --input-res 704x288 --fps 25 -o "$tmp/$f.264" "$tmp/$f.yuv" 2>/dev/null
done
"$build/tools/avc-field-splice" "$tmp/top.264" "$tmp/lead.264" "$tmp/paff.264"
"$build/tools/avc-bench" --fields "$tmp/paff.264" "$runs"
