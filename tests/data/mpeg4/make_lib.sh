# Shared by the MPEG-4 fixture makers (sourced, not run): the argument
# handling and `make`, which writes one ffmpeg mpeg4 stream (one thread),
# ffmpeg's own decoding of it as yuv420p (planes Y, Cb, Cr) and its line
# "name width height" in cases.txt.
#
# The sourcing script sets `here` to its folder; afterwards `out` is the
# output folder and `large` 1 with --large OUT_DIR (longer and bigger
# streams for the slow tests, not committed), else 0 (the committed small
# set, next to the script). ENCODER_DEFAULTS go before each case's options.
out=$here
large=0
if [ "${1:-}" = "--large" ]; then
  [ $# -ge 2 ] || { echo "usage: make.sh [--large OUT_DIR]" >&2; exit 2; }
  out=$2 large=1
  mkdir -p "$out"
fi
: > "$out/cases.txt"

# make NAME SIZE FRAMES SOURCE_FILTER ENCODER_OPTIONS...
make() {
  name=$1 size=$2 frames=$3 source=$4
  shift 4
  case $source in *=*) ;; *) source="$source=size=$size:rate=25" ;; esac
  # shellcheck disable=SC2086
  ffmpeg -v error -y -f lavfi -i "$source" -frames:v "$frames" \
    -c:v mpeg4 -threads 1 -g 12 ${ENCODER_DEFAULTS:-} "$@" -f m4v "$out/$name.m4v"
  ffmpeg -v error -y -threads 1 -cpuflags 0 -i "$out/$name.m4v" -f rawvideo -pix_fmt yuv420p \
    "$out/$name.yuv"
  echo "$name $(echo "$size" | tr x ' ')" >> "$out/cases.txt"
}
