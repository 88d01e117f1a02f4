#!/bin/sh
# Makes the constrained H.264 (video format 0x100) fixtures: x264 streams in
# decoder A's subset (CAVLC, no 8x8 transform, no sub-8x8 partitions, one
# reference, temporal direct, no weighted prediction, fixed QP with
# pic_init_qp 26, fixed key interval), each with the reference decoder's
# picture types and MD5s (yuv420p: Y, Cb, Cr), one "type md5" line per
# frame in display order.
#
# usage: make.sh [--large OUT_DIR]
#   Without --large: the committed small fixtures, next to this script.
#   With --large: larger streams for a slow test, written to OUT_DIR.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
out=$here
set_name=small
if [ "${1:-}" = "--large" ]; then
  [ $# -ge 2 ] || { echo "usage: make.sh [--large OUT_DIR]" >&2; exit 2; }
  out=$2 set_name=large
  mkdir -p "$out"
fi
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

x264_subset="--profile main --no-cabac --ref 1 --partitions p8x8,b8x8,i4x4 --no-8x8dct
  --b-adapt 0 --b-pyramid none --direct temporal --weightp 0 --no-weightb --aq-mode 0
  --no-mbtree --no-psy --subme 5 --chroma-qp-offset 0 --no-scenecut --threads 1
  --stitchable --slices 1"

# The decoder takes pic_order_cnt_lsb as it stands (no wrap-around before the
# next I picture): x264 writes it with 4 bits for one B frame and 5 bits for
# two, so the key interval stays at 8 and 16 frames.
# name source size frames bframes qp keyint [frame types: "N T" lines for
# x264's --qpfile, T being I (IDR), i (I) or P [temporal: every B slice set
# to temporal direct prediction by temporal_direct.py]]
make_stream() {
  name=$1 source=$2 size=$3 frames=$4 bframes=$5 qp=$6 keyint=$7 types=${8:-} post=${9:-}
  qpfile=
  if [ -n "$types" ]; then
    printf '%s\n' "$types" | sed 's/$/ -1/' > "$tmp/$name.qp"
    qpfile="--qpfile $tmp/$name.qp"
  fi
  ffmpeg -v error -f lavfi -i "$source" -s "$size" -frames:v "$frames" -pix_fmt yuv420p \
    -f rawvideo -y "$tmp/$name.yuv"
  # shellcheck disable=SC2086
  x264 --quiet --no-progress $x264_subset --bframes "$bframes" --qp "$qp" $qpfile \
    --keyint "$keyint" --min-keyint "$keyint" --input-res "$size" --fps 25 2>/dev/null \
    -o "$tmp/$name.264" "$tmp/$name.yuv"
  if [ "$post" = temporal ]; then
    python3 "$here/temporal_direct.py" "$tmp/$name.264" "$tmp/$name.td.264"
    mv "$tmp/$name.td.264" "$tmp/$name.264"
  fi
  ffmpeg -v error -threads 1 -i "$tmp/$name.264" -f framemd5 -pix_fmt yuv420p - |
    grep -v '^#' | awk '{print $NF}' > "$tmp/$name.sum"
  ffprobe -v error -threads 1 -show_entries frame=pict_type -of default=nw=1:nk=1 "$tmp/$name.264" \
    | grep -E "^[IPB]$" > "$tmp/$name.types"
  paste -d ' ' "$tmp/$name.types" "$tmp/$name.sum" > "$tmp/$name.md5"
  [ "$(wc -l < "$tmp/$name.md5")" -eq "$frames" ] || { echo "make.sh: $name: frame count" >&2; exit 1; }
  cp "$tmp/$name.264" "$tmp/$name.md5" "$out/"
}

# Streams outside the subset, for the refusal tests: name, x264 options
# that replace or extend the subset's.
make_refused() {
  name=$1
  shift
  mkdir -p "$out/refused"
  ffmpeg -v error -f lavfi -i "testsrc2=size=176x144:rate=25" -frames:v 3 -pix_fmt yuv420p \
    -f rawvideo -y "$tmp/$name.yuv"
  # shellcheck disable=SC2086
  x264 --quiet --no-progress $x264_subset --bframes 1 --qp 30 --keyint 8 --min-keyint 8 \
    --input-res 176x144 --fps 25 "$@" -o "$out/refused/$name.264" "$tmp/$name.yuv" 2>/dev/null
}

# Field pairs (PAFF): the top and the bottom fields of a source as two
# half-height x264 streams with one reference, the bottom stream led by the
# top stream's I picture (the reference of the first bottom field), spliced
# into one stream of field pictures by tools/avc-field-splice (set
# AVC_FIELD_SPLICE to the built tool). ffmpeg must decode the spliced stream
# without a message; its pictures are the oracle. Written to paff/: the
# spliced stream, its MD5s, and the two x264 streams for the splicer check.
# name source size frames qp
splicer=${AVC_FIELD_SPLICE:-$here/../../../build/release/tools/avc-field-splice}
make_paff() {
  name=$1 source=$2 size=$3 frames=$4 qp=$5
  w=${size%x*} h=${size#*x}
  fsize=${w}x$((h / 2))
  mkdir -p "$out/paff"
  ffmpeg -v error -f lavfi -i "$source" -s "$size" -frames:v "$frames" -pix_fmt yuv420p \
    -f rawvideo -y "$tmp/$name.yuv"
  for f in top bottom; do
    ffmpeg -v error -f rawvideo -pix_fmt yuv420p -s "$size" -i "$tmp/$name.yuv" -vf field=$f \
      -f rawvideo -y "$tmp/$name.$f.yuv"
  done
  head -c $((w * h / 2 * 3 / 2)) "$tmp/$name.top.yuv" > "$tmp/$name.lead.yuv"
  cat "$tmp/$name.bottom.yuv" >> "$tmp/$name.lead.yuv"
  for f in top lead; do
    # shellcheck disable=SC2086
    x264 --quiet --no-progress $x264_fields --qp "$qp" --input-res "$fsize" --fps 25 \
      -o "$tmp/$name.$f.264" "$tmp/$name.$f.yuv" 2>/dev/null
  done
  mv "$tmp/$name.lead.264" "$tmp/$name.bottom.264"
  "$splicer" "$tmp/$name.top.264" "$tmp/$name.bottom.264" "$tmp/$name.264"
  msgs=$(ffmpeg -v warning -threads 1 -i "$tmp/$name.264" -f null - 2>&1)
  [ -z "$msgs" ] || { echo "make.sh: $name: ffmpeg: $msgs" >&2; exit 1; }
  ffmpeg -v error -threads 1 -i "$tmp/$name.264" -f framemd5 -pix_fmt yuv420p - |
    grep -v '^#' | awk '{print "F", $NF}' > "$tmp/$name.md5"
  [ "$(wc -l < "$tmp/$name.md5")" -eq "$frames" ] || { echo "make.sh: $name: frame count" >&2; exit 1; }
  cp "$tmp/$name.264" "$tmp/$name.md5" "$tmp/$name.top.264" "$tmp/$name.bottom.264" "$out/paff/"
}
x264_fields="--profile main --no-cabac --ref 1 --partitions p8x8,i4x4 --no-8x8dct --bframes 0
  --weightp 0 --aq-mode 0 --no-mbtree --no-psy --subme 5 --chroma-qp-offset 0 --no-scenecut
  --threads 1 --stitchable --slices 1 --keyint 250"

moving="testsrc2=size=352x288:rate=25,scroll=h=0.03:v=0.02"
if [ "$set_name" = small ]; then
  make_stream qcif_b1_qp26 "testsrc2=size=176x144:rate=25" 176x144 10 1 26 8
  make_stream qcif_b2_qp32 "$moving" 176x144 10 2 32 16
  make_stream qcif_b1_qp12 "mandelbrot=size=176x144:rate=25" 176x144 6 1 12 4
  make_stream qcif_b2_qp49 "$moving" 176x144 8 2 49 8
  # A size that is not a multiple of 16 (decoded into an internal picture)
  # whose planes still start on 16-byte boundaries.
  make_stream odd_b2_qp28 "$moving" 168x136 7 2 28 16
  # A non-IDR I picture: the B picture decoded after it has an intra anchor
  # as its co-located picture (zero direct vectors, not the vectors of the P
  # picture before the I). x264 codes that B picture with spatial direct
  # prediction, so the stream is set to temporal direct afterwards.
  make_stream intra_anchor_b1_qp30 "$moving" 176x144 8 1 30 8 "0 I
4 i" temporal
  make_paff d1_qp30 "testsrc2=size=704x576:rate=25,scroll=h=0.03:v=0.02" 704x576 3 30
  make_paff ntsc_qp34 "mandelbrot=size=704x480:rate=25" 704x480 3 34
  make_paff pal720_qp38 "testsrc2=size=720x576:rate=25,scroll=h=-0.02:v=0.03" 720x576 3 38
  make_refused cabac --cabac
  make_refused i422 --profile high422 --output-csp i422
  make_refused sps_id1 --sps-id 1
  make_refused poc2 --bframes 0
  make_refused slices2 --slices 2
else
  make_stream cif_b2_qp20 "$moving" 352x288 30 2 20 16
  make_stream cif_b2_qp10 "$moving" 352x288 12 2 10 16
  make_stream cif_b1_qp49 "testsrc2=size=352x288:rate=25,scroll=h=0.05:v=-0.04" 352x288 16 1 49 8
  make_stream fast_b2_qp24 "testsrc2=size=352x288:rate=25,scroll=h=-0.06:v=0.05" 352x288 16 2 24 16
  make_stream d1_b1_qp30 "mandelbrot=size=704x576:rate=25" 704x576 20 1 30 8
  make_stream hd_b2_qp26 "testsrc2=size=1280x720:rate=25,scroll=h=0.02:v=0.01" 1280x720 20 2 26 16
  make_stream hd_b1_qp40 "mandelbrot=size=1280x720:rate=25" 1280x720 16 1 40 8
  make_paff d1_qp20 "testsrc2=size=704x576:rate=25,scroll=h=0.04:v=0.03" 704x576 12 20
  make_paff hd1080_qp28 "testsrc2=size=1440x1080:rate=25,scroll=h=0.02:v=0.02" 1440x1080 6 28
fi
