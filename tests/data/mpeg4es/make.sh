#!/bin/sh
# Makes the MPEG-4 elementary-stream fixtures: ffmpeg's m4v output (one
# thread, no B-VOPs) and, per stream, a line with ffprobe's picture size and
# the picture types in decoding order (name.types).
#   qcif_gop3: 176x144, an I-VOP every three pictures
#   w178: 178x144, a width that is not a multiple of 4
#   ntsc_rate: 176x144 at 30000/1001 frames per second
set -eu
here=$(cd "$(dirname "$0")" && pwd)

# name size rate frames gop qscale
make_stream() {
  name=$1 size=$2 rate=$3 frames=$4 gop=$5 q=$6
  ffmpeg -v error -f lavfi -i "testsrc2=size=$size:rate=$rate" -frames:v "$frames" -c:v mpeg4 \
    -bf 0 -g "$gop" -threads 1 -q:v "$q" -f m4v -y "$here/$name.m4v"
  ffprobe -v error -show_entries frame=width,height,pict_type -of csv=p=0 "$here/$name.m4v" |
    awk -F, '{ w = $1; h = $2; t = t $3 } END { print w, h, t }' > "$here/$name.types"
}

make_stream qcif_gop3 176x144 25 7 3 12
make_stream w178 178x144 25 3 3 20
make_stream ntsc_rate 176x144 30000/1001 3 12 20
