# Packing speed of our RAR 2.0 packer and its compressed size against zlib level 9 (gzip -9); the
# inputs and the whole-process packer that are timed against gzip, xz and zstd.
find_package(ZLIB)
if(TARGET zumbalo_packer AND ZLIB_FOUND)
  zumbalo_bench(packer_bench SOURCES packer_bench.cpp LIBS zumbalo_packer ZLIB::ZLIB)
endif()
if(TARGET zumbalo_packer)
  zumbalo_bench(packer_file SOURCES packer_file.cpp LIBS zumbalo_packer)
  zumbalo_bench(packer_inputs SOURCES packer_inputs.cpp)
  target_include_directories(packer_inputs PRIVATE ${PROJECT_SOURCE_DIR})
endif()
