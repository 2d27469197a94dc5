#!/usr/bin/env bash
# The same tests under AddressSanitizer and UndefinedBehaviorSanitizer, warnings fatal.
set -euo pipefail
cd "$(dirname "$0")/../.."
. scripts/lib/jobs.sh

cmake --preset asan -DZUMBALO_WERROR=ON >/dev/null
cmake --build --preset asan -j "$jobs"
ctest --preset asan -j "$jobs"
