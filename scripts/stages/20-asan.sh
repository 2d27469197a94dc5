#!/usr/bin/env bash
# The same tests under AddressSanitizer and UndefinedBehaviorSanitizer, warnings fatal.
set -euo pipefail
cd "$(dirname "$0")/../.."
. scripts/lib/preset_tests.sh
preset_tests asan
