#!/bin/sh
# Decoding speed of nqmvr-codec mpa against mpg123's generic decoder on a
# five-minute 128 kbit/s stereo MP3 and a Layer II file (192 kbit/s), made
# here with sox, lame and ffmpeg, and against mpg123's default (SIMD)
# decoder. Each decoder runs R times (default 7), interleaved; the best time
# of each is compared, and the range of the per-round ratios follows. The
# time is the process's task clock (perf stat) where perf is installed, its
# user time otherwise. Usage: bench/mpa_bench.sh [BUILD_DIR] [R]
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

if command -v perf >/dev/null 2>&1 && perf stat -x, -e task-clock true >/dev/null 2>&1; then
  clock="task clock"
  run_time() { # command... -> seconds
    perf stat -x, -e task-clock -o "$tmp/t" "$@" >/dev/null 2>&1
    awk -F, '/task-clock/ { printf "%.4f\n", $1 / 1000 }' "$tmp/t"
  }
else
  clock="user time"
  run_time() {
    /usr/bin/time -f "%U" -o "$tmp/t" "$@" >/dev/null 2>&1
    cat "$tmp/t"
  }
fi
best() { sort -n | head -1; }

echo "time: best $clock of $rounds interleaved rounds; [range of the per-round ratios]"
for f in bench.mp3 bench.mp2; do
  : >"$tmp/rounds"
  i=0
  while [ $i -lt "$rounds" ]; do
    ours=$(run_time "$codec" mpa "$tmp/$f" /dev/null)
    ref=$(run_time mpg123 --cpu generic --no-gapless -f 32767 -e s16 -s -q "$tmp/$f")
    simd=$(run_time mpg123 --no-gapless -f 32767 -e s16 -s -q "$tmp/$f")
    echo "$ours $ref $simd" >>"$tmp/rounds"
    i=$((i + 1))
  done
  ours=$(cut -d' ' -f1 "$tmp/rounds" | best)
  ref=$(cut -d' ' -f2 "$tmp/rounds" | best)
  simd=$(cut -d' ' -f3 "$tmp/rounds" | best)
  range() { # column -> "[min-max]" of ours / column
    awk -v c="$1" 'NR == 1 { lo = hi = $1 / $c } { r = $1 / $c; if (r < lo) lo = r; if (r > hi) hi = r }
      END { printf "[%.2f-%.2f]", lo, hi }' "$tmp/rounds"
  }
  echo "$f: nqmvr-codec ${ours}s, mpg123 --cpu generic ${ref}s, mpg123 ${simd}s;" \
    "ratios $(echo "$ours $ref $simd" | awk '{ printf "%.2f", $1 / $2 }') $(range 2) (generic)," \
    "$(echo "$ours $ref $simd" | awk '{ printf "%.2f", $1 / $3 }') $(range 3) (default)"
done
