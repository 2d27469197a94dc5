#!/usr/bin/env bash
# Rebuilds the composer and rar20, writes the five tunes into resources/tunes/ and packs them,
# in tune-table order, into the solid archive resources/tunes.rar.
# Usage: tools/composer/regenerate.sh [BUILD_DIR]   (default build/composer)
set -euo pipefail
cd "$(dirname "$0")/../.."

build=${1:-build/composer}
tunes=(brm-zidr.xm brm-kibd.xm brm-vimb.xm brm-ditr.xm brm-pids.xm)

cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" --target composer rar20

"$build/tools/composer/composer" resources/tunes

rm -f resources/tunes.rar
"$build/tools/rar20/rar20" a --solid resources/tunes.rar "${tunes[@]/#/resources/tunes/}"
"$build/tools/rar20/rar20" l resources/tunes.rar
