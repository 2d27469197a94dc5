# Sourced by the test stages: preset_tests PRESET configures, builds and tests the tree of a preset
# with warnings fatal.
. "$(dirname "${BASH_SOURCE[0]}")/jobs.sh"

preset_tests() {
  cmake --preset "$1" -DZUMBALO_WERROR=ON >/dev/null
  cmake --build --preset "$1" -j "$jobs"
  ctest --preset "$1" -j "$jobs"
}
