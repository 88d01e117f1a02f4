#!/usr/bin/env bash
# JPEG decoding speed on raw planes against libjpeg-turbo: 4:2:0 pictures at
# 352x288 and 1920x1088, qualities 50, 85 and 95, each decoded N times (one
# process per decode, default 100) by `nqmvr-codec jpeg` and by a small
# program on libjpeg's raw-data API (accurate integer IDCT, no upsampling,
# no colour conversion: the same work), built here from libjpeg62-turbo-dev.
# The reference runs with its SIMD turned off (JSIMD_FORCENONE=1) and with
# it; the three sides take turns over R rounds (default 3) and each side's
# best round counts. Prints the times per decode and the ratios, of elapsed
# time and of the processes' CPU time (user + system: less disturbed by a
# busy machine; bash counts it to the millisecond).
#   bench/jpeg.sh [BUILD_DIR] [N] [R]
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build/release}
n=${2:-100}
rounds=${3:-3}
codec=$build/tools/nqmvr-codec
[ -x "$codec" ] || { echo "build nqmvr-codec first ($codec)"; exit 1; }
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
cc -O2 -o "$tmp/ref" "$root/bench/jpeg_raw_ref.c" -ljpeg || {
  echo "needs libjpeg62-turbo-dev (scripts/deps.sh)"; exit 1; }

now() { date +%s.%N; }
# The CPU seconds (user + system) of the shell's finished children, from
# the `times` lines saved in FILE (run in the looping shell itself: a
# command substitution would count only its own children).
cpu() {
  awk 'NR == 2 { s = 0; for (i = 1; i <= 2; ++i) { split($i, t, "m"); sub("s", "", t[2]);
       s += t[1] * 60 + t[2] } print s }' "$1"
}
# loop SECONDS-FILE COMMAND...: N runs, the elapsed seconds appended, and the
# CPU seconds to SECONDS-FILE.cpu.
loop() {
  file=$1; shift
  times >"$file.t0"; t0=$(now); i=0
  while [ $i -lt "$n" ]; do "$@" >/dev/null; i=$((i + 1)); done
  t1=$(now); times >"$file.t1"
  echo "$t0 $t1" | awk '{ printf "%.6f\n", $2 - $1 }' >>"$file"
  echo "$(cpu "$file.t0") $(cpu "$file.t1")" | awk '{ printf "%.6f\n", $2 - $1 }' >>"$file.cpu"
}
best() { sort -n "$1" | head -1; }

printf "%-10s %4s %8s | %9s %9s %9s | %8s %8s | %8s %8s %s\n" size q bytes "ours ms" "portable" \
  "SIMD" "/portab" "/SIMD" "cpu/port" "cpu/SIMD" "planes"
for size in 352x288 1920x1088; do
  ffmpeg -hide_banner -loglevel error -f lavfi -i "testsrc2=size=$size,noise=alls=12:allf=t" \
    -frames:v 1 -y "$tmp/src.ppm"
  for q in 50 85 95; do
    cjpeg -quality "$q" -sample 2x2 "$tmp/src.ppm" >"$tmp/pic.jpg"
    "$codec" jpeg "$tmp/pic.jpg" "$tmp/ours.yuv"
    JSIMD_FORCENONE=1 "$tmp/ref" "$tmp/pic.jpg" "$tmp/ref.yuv"
    same=differ; cmp -s "$tmp/ours.yuv" "$tmp/ref.yuv" && same=same
    for f in a b c; do : >"$tmp/$f"; : >"$tmp/$f.cpu"; done
    r=0
    while [ $r -lt "$rounds" ]; do
      loop "$tmp/a" "$codec" jpeg "$tmp/pic.jpg" "$tmp/out.yuv"
      (export JSIMD_FORCENONE=1; loop "$tmp/b" "$tmp/ref" "$tmp/pic.jpg" "$tmp/out.yuv")
      (unset JSIMD_FORCENONE; loop "$tmp/c" "$tmp/ref" "$tmp/pic.jpg" "$tmp/out.yuv")
      r=$((r + 1))
    done
    echo "$size $q $(wc -c <"$tmp/pic.jpg") $(best "$tmp/a") $(best "$tmp/b") $(best "$tmp/c") $n $same" \
      "$(best "$tmp/a.cpu") $(best "$tmp/b.cpu") $(best "$tmp/c.cpu")" |
      awk '{ printf "%-10s %4d %8d | %9.3f %9.3f %9.3f | %8.3f %8.3f | %8.3f %8.3f %s\n", $1, $2, $3,
             1000 * $4 / $7, 1000 * $5 / $7, 1000 * $6 / $7, $4 / $5, $4 / $6,
             $9 / $10, $9 / $11, $8 }'
  done
done
