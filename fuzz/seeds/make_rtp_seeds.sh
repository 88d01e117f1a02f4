#!/usr/bin/env bash
# The seeds of fuzz_rtp_stream (fuzz/seeds/fuzz_rtp_stream/), written by the
# rtp-seeds tool; run from anywhere after a release build (BUILD names
# another build folder).
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/../.." && pwd)"
build="${BUILD:-$root/build/release}"
mkdir -p "$here/fuzz_rtp_stream"
"$build/tools/rtp-seeds" "$here/fuzz_rtp_stream"
