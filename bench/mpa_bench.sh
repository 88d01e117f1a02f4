#!/bin/sh
# Decoding speed of nqmvr-codec mpa against mpg123's generic decoder on a
# five-minute 128 kbit/s stereo MP3 and a Layer II file (192 kbit/s), made
# here with sox, lame and ffmpeg, and against mpg123's default (SIMD)
# decoder. Each decoder runs R times (default 7), interleaved; the best user
# time of each is compared. Usage: bench/mpa_bench.sh [BUILD_DIR] [R]
set -e
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build/release}
rounds=${2:-7}
codec=$build/tools/nqmvr-codec
[ -x "$codec" ] || { echo "build nqmvr-codec first ($codec)"; exit 1; }
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

sox -R -n -r 44100 -c 2 -b 16 "$tmp/src.wav" synth 300 sine 200-6000 whitenoise \
  synth 300 square amod 3 gain -8
lame -t --quiet -b 128 "$tmp/src.wav" "$tmp/bench.mp3"
ffmpeg -loglevel error -y -i "$tmp/src.wav" -c:a mp2 -b:a 192k "$tmp/bench.mp2"

user_time() { # command... -> user seconds
  /usr/bin/time -f "%U" -o "$tmp/t" "$@" >/dev/null 2>&1
  cat "$tmp/t"
}
best() { sort -n | head -1; }

for f in bench.mp3 bench.mp2; do
  : >"$tmp/ours"
  : >"$tmp/ref"
  : >"$tmp/simd"
  i=0
  while [ $i -lt "$rounds" ]; do
    user_time "$codec" mpa "$tmp/$f" /dev/null >>"$tmp/ours"
    user_time mpg123 --cpu generic --no-gapless -f 32767 -e s16 -s -q "$tmp/$f" >>"$tmp/ref"
    user_time mpg123 --no-gapless -f 32767 -e s16 -s -q "$tmp/$f" >>"$tmp/simd"
    i=$((i + 1))
  done
  ours=$(best <"$tmp/ours")
  ref=$(best <"$tmp/ref")
  simd=$(best <"$tmp/simd")
  echo "$f: nqmvr-codec ${ours}s, mpg123 --cpu generic ${ref}s, mpg123 ${simd}s;" \
    "ratios $(echo "$ours $ref $simd" | awk '{ printf "%.2f (generic), %.2f (default)", $1 / $2, $1 / $3 }')"
done
