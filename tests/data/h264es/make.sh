#!/bin/sh
# Makes the H.264 fixtures of the elementary-stream tests: x264 streams of
# the sizes whose coded height the parser corrects, with ffmpeg's per-frame
# MD5s (see ../h264v/make.sh, which makes them).
#
# usage: make.sh [BUILD_DIR]
set -eu
here=$(cd "$(dirname "$0")" && pwd)
exec "$here/../h264v/make.sh" --es "$here" "$@"
