# The archive reader and the unpacker.
zumbalo_test(core_tests
  SOURCES
    core_builder.cpp
    core_corpus.cpp
    core_archive_test.cpp
    core_bits_test.cpp
    core_tables_test.cpp
    core_lz_test.cpp
    core_audio_test.cpp
    core_damaged_test.cpp
    core_fastpath_test.cpp
  LIBS zumbalo_core)
# Archives from our own packer join the corpus of the decoder tests once its library exists.
if(TARGET zumbalo_packer)
  target_link_libraries(core_tests PRIVATE zumbalo_packer)
  target_compile_definitions(core_tests PRIVATE ZUMBALO_HAVE_PACKER=1)
endif()
