#!/bin/sh
# MPEG-4 visual decoding speed against ffmpeg's portable code: a 1280x720
# I/P stream of N VOPs (default 300, GOP 12) at -q:v Q (default 4) decoded by
# `nqmvr-codec mpeg4` and by `ffmpeg -threads 1 -cpuflags 0`, both writing
# nothing, in one run; prints both times and their ratio (the aim is <= 1).
#   bench/mpeg4.sh [BUILD_DIR] [N] [Q]
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build/release}
n=${2:-300}
q=${3:-4}
codec=$build/tools/nqmvr-codec
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

ffmpeg -v error -f lavfi -i "testsrc2=size=1280x720:rate=25" -frames:v "$n" \
  -c:v mpeg4 -threads 1 -bf 0 -g 12 -q:v "$q" -f m4v -y "$tmp/s.m4v"

now() { date +%s.%N; }
t0=$(now)
"$codec" mpeg4 "$tmp/s.m4v" 1280 720 -
t1=$(now)
ffmpeg -v error -threads 1 -cpuflags 0 -i "$tmp/s.m4v" -f null -
t2=$(now)
awk -v a="$t0" -v b="$t1" -v c="$t2" -v n="$n" -v q="$q" -v s="$(wc -c < "$tmp/s.m4v")" 'BEGIN {
  ours = b - a; ref = c - b
  printf "1280x720 q%d (%d bytes), %d VOPs\n", q, s, n
  printf "nqmvr-codec mpeg4:             %.3f s (%.2f ms each)\n", ours, 1000 * ours / n
  printf "ffmpeg -cpuflags 0 -threads 1: %.3f s (%.2f ms each)\n", ref, 1000 * ref / n
  printf "ratio (ours / ffmpeg):         %.3f\n", ours / ref
}'
