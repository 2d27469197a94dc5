#!/usr/bin/env bash
# Packs the five tunes, in tune-table order, into the solid archive resources/tunes.rar with
# rar20 at the best level (compressed entries, the smallest stream per entry), and lists the result.
# Usage: tools/rar20/regenerate-tunes.sh [BUILD_DIR]   (default build/rar20)
set -euo pipefail
cd "$(dirname "$0")/../.."

build=${1:-build/rar20}
tunes=(brm-zidr.xm brm-kibd.xm brm-vimb.xm brm-ditr.xm brm-pids.xm)

cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" --target rar20

"$build/tools/rar20/rar20" a --solid -m5 resources/tunes.rar "${tunes[@]/#/resources/tunes/}"
"$build/tools/rar20/rar20" l resources/tunes.rar
