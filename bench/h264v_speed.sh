#!/bin/sh
# Decode speed of decoder B against ffmpeg: a 1280x720, 300-picture x264
# stream in the variant's subset (two B frames per anchor), decoded by
# decoder B in syntax "90" and by `ffmpeg -threads 1 -cpuflags 0` in one
# run; prints both times and their ratio, for decoder B's portable forms and
# for the forms the processor allows, with the MD5 of the pictures (the
# same for both forms). Then the whole processes against
# ffmpeg with its SIMD: `nqmvr-codec h264v` on the stream's groups and
# `ffmpeg -threads 1` on the stream, both writing raw planes to /dev/null,
# in turn, the best of RUNS each, and their ratio.
#
# usage: bench/h264v_speed.sh [BUILD_DIR] [RUNS]   (default build/release, 3)
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build/release}
runs=${2:-3}
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
ffmpeg -v error -f lavfi -i testsrc2=size=1280x720:rate=25 -frames:v 300 -pix_fmt yuv420p \
  -f rawvideo -y "$tmp/src.yuv"
x264 --quiet --no-progress --profile main --no-cabac --ref 1 --partitions i4x4 --no-8x8dct \
  --bframes 2 --b-adapt 0 --b-pyramid none --direct temporal --weightp 0 --no-weightb --qp 26 \
  --aq-mode 0 --no-mbtree --no-psy --chroma-qp-offset 0 --deblock 0:0 --keyint 12 --min-keyint 12 \
  --no-scenecut --threads 1 --stitchable --input-res 1280x720 --fps 25 -o "$tmp/hd.264" \
  "$tmp/src.yuv" 2>/dev/null
"$build/tools/h264v-bench" --portable "$tmp/hd.264" "$runs"
"$build/tools/h264v-bench" "$tmp/hd.264" "$runs" | tail -n 4

"$build/tools/h264-to-variant" "$tmp/hd.264" --groups "$tmp/hd.grp" >/dev/null
now() { date +%s.%N; }
best() {  # best wall time of $runs runs of the command
  b=""
  i=0
  while [ "$i" -lt "$runs" ]; do
    t0=$(now)
    "$@" >/dev/null 2>&1
    t1=$(now)
    b=$(echo "$t0 $t1 $b" | awk '{d = $2 - $1; if ($3 == "" || d < $3) d = d; else d = $3; print d}')
    i=$((i + 1))
  done
  echo "$b"
}
ours=$(best "$build/tools/nqmvr-codec" h264v "$tmp/hd.grp" /dev/null 1280 720)
theirs=$(best ffmpeg -v error -nostdin -threads 1 -i "$tmp/hd.264" -f rawvideo -y /dev/null)
awk -v a="$ours" -v b="$theirs" 'BEGIN {
  printf "%-34s %8.1f ms\n", "nqmvr-codec h264v (process):", 1e3 * a
  printf "%-34s %8.1f ms\n", "ffmpeg -threads 1, SIMD (process):", 1e3 * b
  printf "%-34s %8.2f\n", "ratio (whole processes):", a / b
}'
