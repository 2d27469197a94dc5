#!/usr/bin/env bash
# Builds the musicdisk (release) and starts it; arguments are passed on (for instance -rip).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh build
cmake --preset release >/dev/null
cmake --build --preset release -j "$(nproc)"
exe=build/release/app/zumbalo
if [ ! -x "$exe" ]; then
  # Until the program lands the archive tool is what there is to run.
  exe=build/release/tools/rar20/rar20
fi
exec "$exe" "$@"
