# The five tunes, the tune archive and the composer that makes them.
zumbalo_test(resources_tunes_test SOURCES resources_tunes_files.cpp)

zumbalo_test(resources_tunes_composer_test SOURCES resources_tunes_determinism.cpp)
target_compile_definitions(resources_tunes_composer_test PRIVATE ZUMBALO_COMPOSER="$<TARGET_FILE:composer>")
add_dependencies(resources_tunes_composer_test composer)

zumbalo_test(resources_tunes_archive_test SOURCES resources_tunes_archive.cpp LIBS zumbalo_core)
