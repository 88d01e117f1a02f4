#!/bin/sh
# MPEG-4 visual decoding speed against ffmpeg: a 1280x720 I/P stream of N
# VOPs (default 300, GOP 12) at -q:v Q (default 4) decoded by `nqmvr-codec
# mpeg4` (the decoder's own API), by `nqmvr-decode` (the bare stream through
# the library's exports), by `ffmpeg -threads 1` with its SIMD and by
# `ffmpeg -threads 1 -cpuflags 0`, all writing nothing. The four run in turn,
# RUNS rounds (default 5); each figure is the best task-clock of its runs
# (perf stat; wall time where perf is missing). Prints the times and the
# ratios (the aim is <= 1 against ffmpeg with its SIMD). OPTIONS replace the
# encoder's "-bf 0", for instance "-bf 2 -flags +qpel" (B-VOPs reach only
# `nqmvr-codec mpeg4`: the bare stream's parser hands over I- and P-VOPs
# alone).
#   bench/mpeg4.sh [BUILD_DIR] [N] [Q] [OPTIONS] [RUNS]
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build/release}
n=${2:-300}
q=${3:-4}
opts=${4:--bf 0}
runs=${5:-5}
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

# Seconds of one run of the command: task-clock, or wall time without perf.
if perf stat -e task-clock true >/dev/null 2>&1; then
  seconds() {
    perf stat -x, -e task-clock -o "$tmp/stat" "$@" >/dev/null 2>&1
    awk -F, '$3 == "task-clock" { printf "%.6f\n", $1 / 1000 }' "$tmp/stat"
  }
  clock="task-clock"
else
  seconds() {
    t0=$(date +%s.%N)
    "$@" >/dev/null 2>&1
    t1=$(date +%s.%N)
    echo "$t0 $t1" | awk '{ printf "%.6f\n", $2 - $1 }'
  }
  clock="wall time"
fi

: > "$tmp/times"
i=0
while [ "$i" -lt "$runs" ]; do
  echo "codec $(seconds "$codec" mpeg4 "$tmp/s.m4v" 1280 720 -)" >> "$tmp/times"
  echo "decode $(seconds "$build/tools/nqmvr-decode" -q --header "$tmp/header" "$tmp/es.m4v")" >> "$tmp/times"
  echo "simd $(seconds ffmpeg -v error -nostdin -threads 1 -i "$tmp/s.m4v" -f null -)" >> "$tmp/times"
  echo "c $(seconds ffmpeg -v error -nostdin -threads 1 -cpuflags 0 -i "$tmp/s.m4v" -f null -)" >> "$tmp/times"
  i=$((i + 1))
done
awk -v n="$n" -v q="$q" -v s="$(wc -c < "$tmp/s.m4v")" -v runs="$runs" -v clock="$clock" '
  { if (!($1 in best) || $2 < best[$1]) best[$1] = $2
    if (!($1 in worst) || $2 > worst[$1]) worst[$1] = $2 }
  END {
    ours = best["codec"]; handle = best["decode"]; simd = best["simd"]; ref = best["c"]
    printf "1280x720 q%d (%d bytes), %d VOPs, best %s of %d runs (slowest in brackets)\n", q, s, n, clock, runs
    printf "nqmvr-codec mpeg4:             %.3f s (%.2f ms each) [%.3f]\n", ours, 1000 * ours / n, worst["codec"]
    printf "nqmvr-decode (bare stream):    %.3f s (%.2f ms each) [%.3f]\n", handle, 1000 * handle / n, worst["decode"]
    printf "ffmpeg -threads 1 (its SIMD):  %.3f s (%.2f ms each) [%.3f]\n", simd, 1000 * simd / n, worst["simd"]
    printf "ffmpeg -cpuflags 0 -threads 1: %.3f s (%.2f ms each) [%.3f]\n", ref, 1000 * ref / n, worst["c"]
    printf "ratio (codec / ffmpeg SIMD):   %.3f\n", ours / simd
    printf "ratio (decode / ffmpeg SIMD):  %.3f\n", handle / simd
    printf "ratio (codec / ffmpeg -cpuflags 0):  %.3f\n", ours / ref
    printf "ratio (decode / ffmpeg -cpuflags 0): %.3f\n", handle / ref
  }' "$tmp/times"
