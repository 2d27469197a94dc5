# Packing speed of our RAR 2.0 packer and its compressed size against zlib level 9 (gzip -9).
find_package(ZLIB)
if(TARGET zumbalo_packer AND ZLIB_FOUND)
  zumbalo_bench(packer_bench SOURCES packer_bench.cpp LIBS zumbalo_packer ZLIB::ZLIB)
endif()
