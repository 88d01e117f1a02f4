#!/bin/sh
# Makes the MPEG-4 visual fixtures: ffmpeg mpeg4 streams (one thread, no B
# frames), each with ffmpeg's own decoding as yuv420p (planes Y, Cb, Cr)
# beside it, and cases.txt listing "name width height" per stream.
#
# usage: make.sh [--large OUT_DIR]
#   Without --large: the committed small set (176x144, a few VOPs), written
#   next to this script.
#   With --large: longer and bigger streams for the slow test, written to
#   OUT_DIR (not committed).
set -eu
here=$(cd "$(dirname "$0")" && pwd)
ENCODER_DEFAULTS="-bf 0"
. "$here/make_lib.sh"

if [ $large = 0 ]; then
  make plain 176x144 6 testsrc2 -q:v 4
  make mv4_aic 176x144 3 testsrc2 -q:v 3 -flags +mv4+aic
  make mpeg_quant 176x144 3 testsrc2 -q:v 5 -mpeg_quant 1
  make packets_dquant 176x144 3 testsrc2 -b:v 300k -ps 300 -scplx_mask 0.5 -lumi_mask 0.3
else
  make l_plain 352x288 24 testsrc2 -q:v 4
  make l_mv4_aic 352x288 24 testsrc2 -q:v 3 -flags +mv4+aic
  make l_mpeg_quant 352x288 24 mandelbrot -q:v 6 -mpeg_quant 1
  make l_matrices 352x288 13 testsrc2 -q:v 6 -mpeg_quant 1 \
    -intra_matrix 8,16,19,22,26,27,29,34,16,16,22,24,27,29,34,37,19,22,26,27,29,34,34,38,22,22,26,27,29,34,37,40,22,26,27,29,32,35,40,48,26,27,29,32,35,40,48,58,26,27,29,34,38,46,56,69,27,29,35,38,46,56,69,83 \
    -inter_matrix 16,17,18,19,20,21,22,23,17,18,19,20,21,22,23,24,18,19,20,21,22,23,24,25,19,20,21,22,23,24,26,27,20,21,22,23,25,26,27,28,21,22,23,24,26,27,28,30,22,23,24,26,27,28,30,31,23,24,25,27,28,30,31,40
  make l_packets 352x288 24 testsrc2 -q:v 4 -ps 500
  make l_dquant 352x288 24 testsrc2 -b:v 800k -scplx_mask 0.5 -lumi_mask 0.3
  make l_fcode2 352x288 24 "testsrc2=size=352x288:rate=25,scroll=h=0.03:v=0.02" -q:v 4
  make l_fcode3 352x288 24 "testsrc2=size=352x288:rate=25,scroll=h=0.08:v=0.06" -q:v 4 -flags +mv4
  make l_crop 340x284 24 testsrc2 -q:v 4 -flags +mv4+aic
  make l_hd 1280x720 12 testsrc2 -q:v 4
fi
