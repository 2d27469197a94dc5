# ExtractEntry and the one-pass walk over hostile archives, both decoding loops compared and the
# walk against ExtractEntry; seeds come from our packer.
zumbalo_fuzzer(archive_fuzz SOURCES archive_fuzz.cpp ${PROJECT_SOURCE_DIR}/tests/core_walk_check.cpp LIBS zumbalo_core)
add_executable(archive_seeds archive_seeds.cpp ${PROJECT_SOURCE_DIR}/tests/core_corpus.cpp)
target_link_libraries(archive_seeds PRIVATE zumbalo_packer)
target_compile_definitions(archive_seeds PRIVATE ZUMBALO_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
zumbalo_warnings(archive_seeds)
