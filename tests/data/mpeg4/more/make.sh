#!/bin/sh
# Makes the MPEG-4 visual fixtures of B-VOPs, quarter-sample motion and
# interlaced texture (../make_lib.sh writes each stream, ffmpeg's decoding
# of it and cases.txt).
#
# usage: make.sh [--large OUT_DIR]
#   Without --large: the committed small set (176x144, a few VOPs), written
#   next to this script. With --large: longer and bigger streams for the
#   slow tests, written to OUT_DIR (not committed).
set -eu
here=$(cd "$(dirname "$0")" && pwd)
. "$here/../make_lib.sh"

# Streams with B-VOPs in direct mode under quarter-sample motion take their
# chroma vectors as the sum of the four luma vectors, halved (ffmpeg halves
# each vector first): the exact-mode test compares only their luma exactly.
known="quarter-sample direct chroma: the four vectors are summed, then halved (ffmpeg halves each first)"
: > "$out/exact_luma_only.txt"
luma_only() { echo "$1 $known" >> "$out/exact_luma_only.txt"; }

# Interlaced streams: the decoder hands out a deinterlaced luma, so the tests
# rebuild each odd row of ffmpeg's luma the same way before comparing.
: > "$out/deinterlaced_luma.txt"
deinterlaced() { echo "$1" >> "$out/deinterlaced_luma.txt"; }
fields() { echo "testsrc2=size=$1:rate=50,scroll=h=0.01:v=0.005,tinterlace=mode=interleave_top"; }

moving="testsrc2=size=176x144:rate=25,scroll=h=0.02:v=0.01"
if [ $large = 0 ]; then
  make b1 176x144 7 "$moving" -q:v 4 -bf 1
  make b2_mv4 176x144 8 "$moving" -q:v 4 -bf 2 -flags +mv4
  make qpel 176x144 4 "$moving" -q:v 3 -flags +qpel
  make qpel_mv4 176x144 4 "$moving" -q:v 3 -flags +qpel+mv4
  make qpel_b2 176x144 7 "$moving" -q:v 4 -flags +qpel -bf 2
  luma_only qpel_b2
  make ildct_alt 176x144 4 "$(fields 176x144)" -q:v 3 -flags +ildct -alternate_scan 1
  deinterlaced ildct_alt
  make ildct_b 176x144 5 "$(fields 176x144)" -q:v 4 -flags +ildct -bf 1
  deinterlaced ildct_b
  make b_packets_dquant 176x144 6 testsrc2 -motion_est zero -b:v 200k -bf 1 -ps 250 -scplx_mask 0.5 -lumi_mask 0.3
else
  big="testsrc2=size=352x288:rate=25,scroll=h=0.03:v=0.02"
  make l_b1 352x288 24 "$big" -q:v 4 -bf 1
  make l_b2 352x288 24 "$big" -q:v 5 -bf 2 -flags +mv4 -mpeg_quant 1
  make l_qpel 352x288 24 "$big" -q:v 4 -flags +qpel -mpeg_quant 1
  make l_qpel_mv4_b1 352x288 24 "$big" -q:v 4 -flags +qpel+mv4 -bf 1
  luma_only l_qpel_mv4_b1
  make l_ildct 352x288 12 "$(fields 352x288)" -q:v 4 -flags +ildct+mv4 -alternate_scan 1 -bf 2
  deinterlaced l_ildct
  make l_b2_dquant 352x288 24 "$big" -b:v 800k -bf 2 -scplx_mask 0.5 -lumi_mask 0.3
fi
