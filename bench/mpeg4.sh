#!/bin/sh
# MPEG-4 visual decoding speed against ffmpeg's portable code: a 1280x720
# I/P stream of N VOPs (default 300, GOP 12) at -q:v Q (default 4) decoded by
# `nqmvr-codec mpeg4` (the decoder's own API), by `nqmvr-decode` (the bare
# stream through the library's exports) and by `ffmpeg -threads 1 -cpuflags
# 0`, all writing nothing, in one run; prints the times and the ratios (the
# aim is <= 1). OPTIONS replace the encoder's "-bf 0", for instance
# "-bf 2 -flags +qpel" (B-VOPs reach only `nqmvr-codec mpeg4`: the bare
# stream's parser hands over I- and P-VOPs alone; the aim there is <= 1.2).
#   bench/mpeg4.sh [BUILD_DIR] [N] [Q] [OPTIONS]
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build/release}
n=${2:-300}
q=${3:-4}
opts=${4:--bf 0}
codec=$build/tools/nqmvr-codec
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

ffmpeg -v error -f lavfi -i "testsrc2=size=1280x720:rate=25" -frames:v "$n" \
  -c:v mpeg4 -threads 1 $opts -g 12 -q:v "$q" -f m4v -y "$tmp/s.m4v"

# The media-file header of a bare MPEG-4 stream ("QZVR", system format 0,
# video format 3); the end-of-sequence code lets the last VOP out.
printf 'QZVR\000\000\000\000\000\000\003\000' > "$tmp/header"
head -c 28 /dev/zero >> "$tmp/header"
cp "$tmp/s.m4v" "$tmp/es.m4v"
printf '\000\000\001\261' >> "$tmp/es.m4v"

now() { date +%s.%N; }
t0=$(now)
"$codec" mpeg4 "$tmp/s.m4v" 1280 720 -
t1=$(now)
"$build/tools/nqmvr-decode" -q --header "$tmp/header" "$tmp/es.m4v"
t2=$(now)
ffmpeg -v error -threads 1 -cpuflags 0 -i "$tmp/s.m4v" -f null -
t3=$(now)
awk -v a="$t0" -v b="$t1" -v c="$t2" -v d="$t3" -v n="$n" -v q="$q" -v s="$(wc -c < "$tmp/s.m4v")" 'BEGIN {
  ours = b - a; handle = c - b; ref = d - c
  printf "1280x720 q%d (%d bytes), %d VOPs\n", q, s, n
  printf "nqmvr-codec mpeg4:             %.3f s (%.2f ms each)\n", ours, 1000 * ours / n
  printf "nqmvr-decode (bare stream):    %.3f s (%.2f ms each)\n", handle, 1000 * handle / n
  printf "ffmpeg -cpuflags 0 -threads 1: %.3f s (%.2f ms each)\n", ref, 1000 * ref / n
  printf "ratio (codec / ffmpeg):        %.3f\n", ours / ref
  printf "ratio (decode / ffmpeg):       %.3f\n", handle / ref
}'
