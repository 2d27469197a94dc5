#!/usr/bin/env bash
# The unit and scenario tests in the debug tree, warnings fatal.
set -euo pipefail
cd "$(dirname "$0")/../.."
. scripts/lib/preset_tests.sh
preset_tests default
