#!/usr/bin/env bash
# Installs what is missing, from Debian's packages. Safe to run again.
#   scripts/deps.sh           building: the compiler, CMake, Ninja, GoogleTest,
#                             libpcap (nqmvr-decode's capture input)
#   scripts/deps.sh --test    the same, and the reference tools the tests use as
#                             stream makers and oracles (ffmpeg, x264, lame,
#                             mpg123, sox, libjpeg-turbo tools, espeak-ng) and
#                             pkg-config for the install test
#   scripts/deps.sh --fuzz    clang and its libFuzzer runtime (the fuzz preset)
#   scripts/deps.sh --win32   the mingw-w64 cross compiler, wine and GoogleTest's
#                             source (the mingw32 preset)
set -euo pipefail
build=(cmake ninja-build g++ libgtest-dev libpcap-dev)
case "${1:-}" in
  "") pkgs=("${build[@]}") ;;
  --test) pkgs=("${build[@]}" pkg-config ffmpeg x264 libjpeg-turbo-progs libjpeg62-turbo-dev sox lame mpg123 time
                espeak-ng) ;;
  --fuzz) pkgs=(cmake ninja-build clang libclang-rt-14-dev) ;;
  --win32) pkgs=(cmake ninja-build g++-mingw-w64-i686 wine wine32 googletest) ;;
  *) echo "usage: scripts/deps.sh [--test|--fuzz|--win32]" >&2; exit 2 ;;
esac
missing=()
for p in "${pkgs[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  SUDO=""
  [ "$(id -u)" -eq 0 ] || SUDO="sudo"
  if [ "${1:-}" = "--win32" ]; then
    dpkg --print-foreign-architectures | grep -qx i386 || $SUDO dpkg --add-architecture i386
  fi
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
