# Every entry of a solid archive, by one walk against one ExtractEntry call per entry.
zumbalo_bench(walk_bench
  SOURCES walk_bench.cpp ${PROJECT_SOURCE_DIR}/tests/core_corpus.cpp
  LIBS zumbalo_core zumbalo_packer)
