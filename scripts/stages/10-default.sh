#!/usr/bin/env bash
# The unit and scenario tests in the debug tree, warnings fatal.
set -euo pipefail
cd "$(dirname "$0")/../.."
. scripts/lib/jobs.sh

cmake --preset default -DZUMBALO_WERROR=ON >/dev/null
cmake --build --preset default -j "$jobs"
ctest --preset default -j "$jobs"
