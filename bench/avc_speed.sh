#!/bin/sh
# Decode speed of decoder A against ffmpeg: a 1280x720, 300-picture I/P/B
# x264 stream in decoder A's subset (two B frames per anchor), every picture
# decoded by decoder A (its portable forms, then the processor's forms) and
# by `ffmpeg -threads 1 -cpuflags 0`; prints the times, their ratios and the
# digest of the pictures (the same for both forms). Then the whole processes
# (`nqmvr-decode` on the stream's groups, ffmpeg -threads 1 without and with
# its SIMD) in turn, RUNS rounds, user + system time: the ratios of the
# fastest runs, with the range of the rounds' ratios. Then the same for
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
"$build/tools/avc-bench" --portable "$tmp/hd.264" "$runs"
"$build/tools/avc-bench" "$tmp/hd.264" "$runs" | tail -n 4
"$build/tools/avc-bench" --groups "$tmp/hd.nqm" "$tmp/hd.264"
cpu() {  # user + system seconds of one run of the command
  /usr/bin/time -f "%U %S" -o "$tmp/time" "$@" > /dev/null 2>&1
  awk '{ print $1 + $2 }' "$tmp/time"
}
# The three commands in turn, RUNS rounds: the machine's load drifts alike
# over the three. Prints the fastest run of each and, against each ffmpeg,
# the ratio of the fastest runs with the range of the rounds' own ratios.
: > "$tmp/rounds"
i=0
while [ $i -lt "$runs" ]; do
  a=$(cpu "$build/tools/nqmvr-decode" -q "$tmp/hd.nqm")
  b=$(cpu ffmpeg -v error -nostdin -threads 1 -cpuflags 0 -i "$tmp/hd.264" -f null -)
  c=$(cpu ffmpeg -v error -nostdin -threads 1 -i "$tmp/hd.264" -f null -)
  echo "$a $b $c" >> "$tmp/rounds"
  i=$((i + 1))
done
awk '
  function lo(x, y) { return (y == "" || x < y) ? x : y }
  function hi(x, y) { return (y == "" || x > y) ? x : y }
  { a = lo($1, a); b = lo($2, b); c = lo($3, c)
    rb = $1 / $2; rc = $1 / $3
    rbl = lo(rb, rbl); rbh = hi(rb, rbh); rcl = lo(rc, rcl); rch = hi(rc, rch) }
  END {
    printf "whole process (user + system, fastest of %d rounds):\n", NR
    printf "  nqmvr-decode %.1f ms, ffmpeg -cpuflags 0 %.1f ms, ffmpeg with its SIMD %.1f ms\n", 1e3 * a, 1e3 * b, 1e3 * c
    printf "  ratio against ffmpeg -cpuflags 0:   %.2f (rounds %.2f..%.2f)\n", a / b, rbl, rbh
    printf "  ratio against ffmpeg with its SIMD: %.2f (rounds %.2f..%.2f)\n", a / c, rcl, rch
  }' "$tmp/rounds"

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
