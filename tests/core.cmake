# The archive reader and the unpacker; archives from our own packer join the corpus.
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
    core_reasons_test.cpp
    core_walk_check.cpp
    core_walk_test.cpp
  LIBS zumbalo_core zumbalo_packer)
