#!/bin/sh
# Decode speed of decoder B against ffmpeg: a 1280x720, 300-picture x264
# stream in the variant's subset (two B frames per anchor), decoded by
# decoder B in syntax "90" and by `ffmpeg -threads 1 -cpuflags 0` in one
# run; prints both times and their ratio, for decoder B's portable forms and
# for the forms the processor allows.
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
"$build/tools/h264v-bench" "$tmp/hd.264" "$runs" | tail -n 3
