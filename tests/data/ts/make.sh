#!/bin/sh
# Makes the transport-stream fixtures: ffmpeg's mpegts muxer over a syntax
# "90" H.264 elementary stream (a ../h264v fixture rewritten by
# h264-to-variant --standard: its SPS, PPS and rewritten slices) or an
# MPEG-4 visual stream (a ../mpeg4 fixture), and MP2 audio (32 kHz mono,
# one audio frame per PES).
#
# The pictures' oracle is the ../h264v fixture's .md5 (ffmpeg's decode of
# the x264 source) or the ../mpeg4 fixture's .yuv (ffmpeg's decode); the
# audio's is mpg123's decode of the MP2 stream (generic decoder, 32767
# output scale, signed 16-bit), as for ../mpa.
#
# usage: make.sh [BUILD_DIR]   (BUILD_DIR holds tools/h264-to-variant,
#                               default build/release)
set -eu
here=$(cd "$(dirname "$0")" && pwd)
build=${1:-$here/../../../build/release}
convert=$build/tools/h264-to-variant
[ -x "$convert" ] || { echo "make.sh: build h264-to-variant first ($convert)" >&2; exit 1; }
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

# name source-fixture audio-seconds
make_ts() {
  name=$1 source=$2 seconds=$3
  "$convert" "$here/../h264v/$source.264" --standard "$tmp/$name.std.264" > /dev/null
  # The converter writes the parameter sets once; ffmpeg's muxer would put
  # them before each later IDR picture behind 3-byte start codes, which the
  # parser's H.264 reader does not recognise. Repeat them here, behind
  # 4-byte start codes.
  python3 - "$tmp/$name.std.264" "$tmp/$name.264" <<'PY'
import sys
d = open(sys.argv[1], "rb").read()
idr = b"\x00\x00\x00\x01\x65"
first = d.find(idr)
params, out, pos = d[:first], bytearray(d[:first + 5]), first + 5
while True:
    nxt = d.find(idr, pos)
    if nxt < 0:
        break
    out += d[pos:nxt] + params + idr
    pos = nxt + 5
out += d[pos:]
open(sys.argv[2], "wb").write(out)
PY
  ffmpeg -v error -f lavfi -i "sine=frequency=440:sample_rate=32000:duration=$seconds" \
    -ac 1 -c:a mp2 -b:a 64k -y "$tmp/$name.mp2"
  ffmpeg -v error -framerate 25 -f h264 -i "$tmp/$name.264" -i "$tmp/$name.mp2" -map 0 -map 1 \
    -c copy -f mpegts -pes_payload_size 0 -y "$here/$name.ts"
  # The muxer must keep the pictures as they are.
  ffmpeg -v error -threads 1 -i "$here/$name.ts" -map 0:v -f framemd5 -pix_fmt yuv420p - |
    grep -v '^#' | awk '{print $NF}' | cmp -s - "$here/../h264v/$source.md5" ||
    { echo "make.sh: $name: the muxed pictures differ from $source.md5" >&2; exit 1; }
  mpg123 --cpu generic --no-gapless -f 32767 -e s16 -s "$tmp/$name.mp2" > "$here/$name.pcm" 2>/dev/null
}

make_ts h264_mp2 qcif_b0_qp26 0.6

# MPEG-4: the stream as it is, with 0.3 s of MP2.
ffmpeg -v error -f lavfi -i "sine=frequency=660:sample_rate=32000:duration=0.3" \
  -ac 1 -c:a mp2 -b:a 64k -y "$tmp/m4.mp2"
ffmpeg -v error -framerate 25 -f m4v -i "$here/../mpeg4/plain.m4v" -i "$tmp/m4.mp2" -map 0 -map 1 \
  -c copy -f mpegts -pes_payload_size 0 -y "$here/mpeg4_mp2.ts"
ffmpeg -v error -threads 1 -i "$here/mpeg4_mp2.ts" -map 0:v -f rawvideo -pix_fmt yuv420p - |
  cmp -s - "$here/../mpeg4/plain.yuv" ||
  { echo "make.sh: mpeg4_mp2: the muxed pictures differ from plain.yuv" >&2; exit 1; }
