#!/bin/sh
# Program streams made by ffmpeg's muxers, which the library does not read
# (the handle must decode nothing from them and must not crash):
# - ffmpeg_vob.mpg: `-f vob`: MPEG-2 packs but no program stream map, so
#   every PES is skipped; H.264 goes on stream id 0xE2.
# - ffmpeg_mpeg.mpg: `-f mpeg`: MPEG-1 pack headers, which are refused.
# Both carry the H.264 fixture qcif_b0_qp26 and the MP2 fixture
# l2_mono_64_48k.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
data=$here/..
ffmpeg -v error -y -i "$data/h264v/qcif_b0_qp26.264" -i "$data/mpa/l2_mono_64_48k.mp2" -map 0:v -map 1:a \
  -c copy -f vob "$here/ffmpeg_vob.mpg"
ffmpeg -v error -y -i "$data/h264v/qcif_b0_qp26.264" -i "$data/mpa/l2_mono_64_48k.mp2" -map 0:v -map 1:a \
  -c copy -f mpeg "$here/ffmpeg_mpeg.mpg"
