#!/bin/sh
# Makes the fuzz_mpeg4 seeds of B-VOP chains, quarter-sample motion and
# interlaced texture: small ffmpeg mpeg4 streams behind the target's knob
# byte 0x25 (48x32, split into VOPs, two B-VOPs per group).
set -eu
out=$(cd "$(dirname "$0")" && pwd)/fuzz_mpeg4
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
seed() {
  name=$1
  shift
  ffmpeg -v error -y -f lavfi -i "testsrc2=size=48x32:rate=25,scroll=h=0.05" -frames:v 7 \
    -c:v mpeg4 -threads 1 -q:v 4 "$@" -f m4v "$tmp/$name.m4v"
  { printf '\045'; cat "$tmp/$name.m4v"; } > "$out/$name"
}
seed bchain_qpel -bf 2 -flags +qpel+mv4
seed b1_ildct -bf 1 -flags +ildct -alternate_scan 1
