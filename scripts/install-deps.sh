#!/usr/bin/env bash
# Installs the Debian packages a build needs; does nothing for what is already there.
# Usage: scripts/install-deps.sh [program|test|all]
#   program: what building the program and the tools needs; test: that plus the test libraries,
#   every tool the test stages use and the programs the benchmarks are set against; all: the same
#   as test.
set -euo pipefail
what=${1:-all}

base=(cmake ninja-build g++ zlib1g-dev libsdl2-dev python3 pkg-config)
testing=(libgtest-dev libgmock-dev libbenchmark-dev clang libclang-rt-14-dev openmpt123 sox librsvg2-bin
         xvfb xfonts-base xdotool x11-utils imagemagick
         g++-mingw-w64-i686 mingw-w64-tools binutils-mingw-w64-i686 wine wine32 libasound2-plugins file)
# The everyday compressors the packer and the unpacker are timed against (bench/).
peers=(gzip xz-utils zstd libdeflate-tools)

case "$what" in
  program|build) want=("${base[@]}") ;;
  test|all) want=("${base[@]}" "${testing[@]}" "${peers[@]}") ;;
  *) echo "usage: $0 [program|test|all]" >&2; exit 2 ;;
esac

sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then
  if command -v sudo >/dev/null 2>&1; then sudo_cmd=(sudo); else
    echo "install-deps: not root and no sudo; install these yourself: ${want[*]}" >&2; exit 1; fi
fi

needs_i386=0
for p in "${want[@]}"; do [ "$p" = wine32 ] && needs_i386=1; done
if [ $needs_i386 = 1 ] && ! dpkg --print-foreign-architectures | grep -qx i386; then
  "${sudo_cmd[@]}" dpkg --add-architecture i386
  rm -f /tmp/.zumbalo-apt-updated
fi

missing=()
for p in "${want[@]}"; do
  name=$p; [ "$p" = wine32 ] && name=wine32:i386
  dpkg-query -W -f='${Status}' "$name" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "install-deps: installing ${missing[*]}" >&2
export DEBIAN_FRONTEND=noninteractive
"${sudo_cmd[@]}" apt-get update -qq
"${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
