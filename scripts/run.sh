#!/usr/bin/env bash
# Builds the musicdisk (release) and starts it; arguments are passed on (for instance -rip).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh build
cmake --preset release >/dev/null
cmake --build --preset release -j "$(nproc)"
exec build/release/app/zumbalo "$@"
