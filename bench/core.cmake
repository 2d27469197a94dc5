# Decode throughput of ExtractEntry against zlib's inflate, and peak heap use of one extraction.
find_package(ZLIB REQUIRED)
zumbalo_bench(core_bench
  SOURCES core_bench.cpp ${PROJECT_SOURCE_DIR}/tests/core_corpus.cpp
  LIBS zumbalo_core zumbalo_packer ZLIB::ZLIB)
