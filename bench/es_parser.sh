#!/bin/sh
# Speed of the elementary-stream parsers alone (no decoding): a 1280x720
# x264 stream and an ffmpeg MPEG-4 stream, each repeated to 50 MB, cut into
# frames with 1-byte and 64 KiB pieces.
#
# usage: bench/es_parser.sh [BUILD_DIR] [RUNS]   (default build/release, 3)
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build/release}
runs=${2:-3}
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
ffmpeg -v error -f lavfi -i testsrc2=size=1280x720:rate=25 -frames:v 100 -pix_fmt yuv420p \
  -f rawvideo -y "$tmp/src.yuv"
x264 --quiet --no-progress --threads 1 --bframes 2 --keyint 25 --input-res 1280x720 --fps 25 \
  -o "$tmp/hd.264" "$tmp/src.yuv" 2>/dev/null
ffmpeg -v error -f rawvideo -pix_fmt yuv420p -s 1280x720 -i "$tmp/src.yuv" -c:v mpeg4 -bf 0 \
  -threads 1 -q:v 4 -f m4v -y "$tmp/hd.m4v"
"$build/tools/es-parser-bench" "$tmp/hd.264" "$runs" 1 65536
"$build/tools/es-parser-bench" --mpeg4 "$tmp/hd.m4v" "$runs" 1 65536
