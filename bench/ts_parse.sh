#!/bin/sh
# Speed of the transport-stream parser alone (adapters that only count) on a
# 50 MB stream: the ffmpeg-made fixture tests/data/ts/h264_mp2.ts repeated.
# Pieces of 188, 1316 (one UDP datagram of seven packets), 65536 bytes and
# the whole file. Target: over 500 MB/s.
# Usage: bench/ts_parse.sh [BUILD_DIR]
set -e
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build/release}
bench=$build/tools/ts-parse-bench
[ -x "$bench" ] || { echo "build ts-parse-bench first ($bench)"; exit 1; }
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

src=$root/tests/data/ts/h264_mp2.ts
size=$(wc -c < "$src")
copies=$(( (50000000 + size - 1) / size ))
i=0
while [ $i -lt "$copies" ]; do cat "$src"; i=$((i + 1)); done > "$tmp/bench.ts"
for chunk in 188 1316 65536 $(wc -c < "$tmp/bench.ts"); do
  "$bench" "$tmp/bench.ts" "$chunk" 5
done
