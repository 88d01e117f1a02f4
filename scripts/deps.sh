#!/usr/bin/env bash
# Installs what the build, the tests and the reference tools need, when
# something is missing. With --win32: the mingw-w64 cross compiler, wine and
# GoogleTest's source instead. Safe to run again.
set -euo pipefail
if [ "${1:-}" = "--win32" ]; then
  pkgs=(g++-mingw-w64-i686 wine wine32 googletest)
else
  pkgs=(cmake ninja-build g++ libgtest-dev clang libclang-rt-14-dev
        ffmpeg x264 libjpeg-turbo-progs libjpeg62-turbo-dev sox lame mpg123 espeak-ng
        libpcap-dev)
fi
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
