#!/usr/bin/env bash
# The seeds of fuzz_h264_es, fuzz_mpeg4_es and fuzz_video_header_readers,
# made from the committed fixtures after a release build (BUILD names
# another build folder). An elementary-stream seed is the byte that picks
# the format and buffer, the byte that picks the piece size, then the stream.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/../.." && pwd)"
build="${BUILD:-$root/build/release}"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
"$build/tools/h264-to-variant" "$root/tests/data/h264v/qcif_b1_qp32.264" --es "$tmp/es.264" > /dev/null
# The first 3 KB: parameter sets, the I picture and the first P and B slices.
{ printf '\001\003'; head -c 3072 "$tmp/es.264"; } > "$here/fuzz_h264_es/qcif_b1"
{ printf '\200\000'; head -c 3072 "$tmp/es.264"; } > "$here/fuzz_h264_es/qcif_b1_small_buffer_bytes"
{ printf '\000\011'; cat "$root/tests/data/mpeg4es/ntsc_rate.m4v"; printf '\000\000\001\261'; } \
  > "$here/fuzz_mpeg4_es/ntsc_rate"
# A sequence header of each kind as it starts a frame.
head -c 40 "$tmp/es.264" > "$here/fuzz_video_header_readers/sps"
head -c 40 "$root/tests/data/mpeg4es/w178.m4v" > "$here/fuzz_video_header_readers/vos_vol"
