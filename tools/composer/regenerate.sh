#!/usr/bin/env bash
# Rebuilds the composer and rar20, writes the five tunes into resources/tunes/ and packs them,
# in tune-table order, into the solid archive resources/tunes.rar (tools/rar20/regenerate-tunes.sh).
# Usage: tools/composer/regenerate.sh [BUILD_DIR]   (default build/composer)
set -euo pipefail
cd "$(dirname "$0")/../.."

build=${1:-build/composer}

cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" --target composer rar20

"$build/tools/composer/composer" resources/tunes

tools/rar20/regenerate-tunes.sh "$build"
