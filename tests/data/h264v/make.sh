#!/bin/sh
# Makes the variant H.264 fixtures: x264 streams inside the subset that
# decoder B's syntax "90" covers, each with the per-frame MD5s of ffmpeg's
# decode (yuv420p: Y, Cb, Cr; one line per frame, display order).
#
# Each stream is checked before it is kept:
# - no PCM macroblock and no partition other than 16x16 (ffmpeg -debug mb_type);
# - the converter's standard form (the rewritten slices behind an SPS and a
#   PPS with the variant's fixed values) decodes in ffmpeg to the same MD5s.
#
# usage: make.sh [--large OUT_DIR | --es OUT_DIR] [BUILD_DIR]
#   BUILD_DIR holds tools/h264-to-variant (default build/release).
#   Without --large: the committed small fixtures, written next to this script.
#   With --large: 704x576 and 1280x720 streams for a slow test, written to
#   OUT_DIR (not committed; a few seconds to make).
#   With --es: the sizes whose coded height the elementary-stream parser
#   corrects (176x120 coded 176x128, 800x600 coded 800x608), written to
#   OUT_DIR (tests/data/h264es).
set -eu
here=$(cd "$(dirname "$0")" && pwd)
out=$here
set_name=small
if [ "${1:-}" = "--large" ] || [ "${1:-}" = "--es" ]; then
  [ $# -ge 2 ] || { echo "usage: make.sh [--large OUT_DIR | --es OUT_DIR] [BUILD_DIR]" >&2; exit 2; }
  out=$2 set_name=${1#--}
  shift 2
  mkdir -p "$out"
fi
build=${1:-$here/../../../build/release}
convert=$build/tools/h264-to-variant
[ -x "$convert" ] || { echo "make.sh: build h264-to-variant first ($convert)" >&2; exit 1; }
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

x264_subset="--profile main --no-cabac --ref 1 --partitions i4x4 --no-8x8dct --b-adapt 0
  --b-pyramid none --direct temporal --weightp 0 --no-weightb --aq-mode 0 --no-mbtree --no-psy
  --chroma-qp-offset 0 --deblock 0:0 --keyint 12 --min-keyint 12 --no-scenecut --threads 1
  --stitchable"

framemd5() {
  ffmpeg -v error -threads 1 -i "$1" -f framemd5 -pix_fmt yuv420p - | grep -v '^#' | awk '{print $NF}'
}

# Refuses a stream with PCM macroblocks or sub-16x16 partitions: ffmpeg
# prints three characters per macroblock, the type and the partition.
check_mb_types() {
  ffmpeg -v debug -threads 1 -debug mb_type -i "$1" -f null - 2>&1 |
    awk '/New frame, type:/ { inframe = 1; next }
         inframe {
           line = $0; sub(/^\[h264 @ [^]]*\] /, "", line)
           if (line !~ /^([a-zA-Z<>?][ +|-][ =])+ *$/) { inframe = 0; next }
           rows++
           for (i = 1; i <= length(line); i += 3) {
             t = substr(line, i, 1); p = substr(line, i + 1, 1)
             if (t == "P" || p == "+" || p == "-" || p == "|") bad = 1
           }
         }
         END { exit bad || rows == 0 }' ||
    { echo "make.sh: $1 has PCM or partitioned macroblocks" >&2; exit 1; }
}

# name source size frames bframes qp
make_stream() {
  name=$1 source=$2 size=$3 frames=$4 bframes=$5 qp=$6
  ffmpeg -v error -f lavfi -i "$source=size=$size:rate=25" -frames:v "$frames" -pix_fmt yuv420p \
    -f rawvideo -y "$tmp/$name.yuv"
  # shellcheck disable=SC2086
  x264 --quiet --no-progress $x264_subset --bframes "$bframes" --qp "$qp" --input-res "$size" \
    --fps 25 -o "$tmp/$name.264" "$tmp/$name.yuv"
  check_mb_types "$tmp/$name.264"
  framemd5 "$tmp/$name.264" > "$tmp/$name.md5"
  "$convert" "$tmp/$name.264" --standard "$tmp/$name.std.264" > /dev/null
  framemd5 "$tmp/$name.std.264" > "$tmp/$name.std.md5"
  cmp -s "$tmp/$name.md5" "$tmp/$name.std.md5" ||
    { echo "make.sh: $name: the standard form decodes differently" >&2; exit 1; }
  [ "$(wc -l < "$tmp/$name.md5")" -eq "$frames" ] || { echo "make.sh: $name: frame count" >&2; exit 1; }
  cp "$tmp/$name.264" "$tmp/$name.md5" "$out/"
}

if [ "$set_name" = small ]; then
  make_stream qcif_b0_qp26 testsrc2 176x144 14 0 26
  make_stream qcif_b1_qp32 mandelbrot 176x144 14 1 32
  make_stream qcif_b2_qp20 testsrc2 176x144 14 2 20
  make_stream cif_b2_qp28 testsrc2 352x288 8 2 28
  make_stream cif_b1_qp36 mandelbrot 352x288 8 1 36
  # Near the ends of the QP range (x264 codes PCM macroblocks below this
  # low end): I pictures at QP 11, and everything at or near QP 51.
  make_stream qcif_b2_qp14 mandelbrot 176x144 6 2 14
  make_stream qcif_b1_qp51 testsrc2 176x144 8 1 51
elif [ "$set_name" = es ]; then
  make_stream qcif120_b1_qp30 testsrc2 176x120 8 1 30
  make_stream svga_b0_qp44 mandelbrot 800x600 3 0 44
else
  make_stream d1_b2_qp30 mandelbrot 704x576 14 2 30
  make_stream d1_b0_qp24 testsrc2 704x576 14 0 24
  make_stream hd_b1_qp26 testsrc2 1280x720 14 1 26
  make_stream hd_b2_qp38 mandelbrot 1280x720 14 2 38
fi
