#!/usr/bin/env bash
# Packs the five tunes, in tune-table order, into the solid archive resources/tunes.rar with
# rar20 at the best level (compressed entries, the smallest stream per entry), and lists the result.
# The archive is made afresh, from inside resources/tunes so that the names carry no folder, and
# with the packer's fixed time stamp so that the same tunes always give the same bytes.
# Usage: tools/rar20/regenerate-tunes.sh [BUILD_DIR]   (default build/rar20)
set -euo pipefail
cd "$(dirname "$0")/../.."

build=${1:-build/rar20}
tunes=(brm-zidr.xm brm-kibd.xm brm-vimb.xm brm-ditr.xm brm-pids.xm)

cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" --target rar20
rar20=$PWD/$build/tools/rar20/rar20
case $build in /*) rar20=$build/tools/rar20/rar20 ;; esac

rm -f resources/tunes.rar
(cd resources/tunes && "$rar20" a --solid -m5 --fixed-time ../tunes.rar "${tunes[@]}")
"$rar20" l resources/tunes.rar
