# The artwork, window outline, font strip and icon: their formats, the generator's logic, and
# that regenerating them from resources/art/ gives the committed bytes.
zumbalo_test(resources_art_test
  SOURCES resources_art_formats.cpp resources_art_generator.cpp resources_art_regenerate.cpp
  LIBS artgen_core)
target_compile_definitions(resources_art_test PRIVATE ARTGEN_EXE="$<TARGET_FILE:artgen>")
add_dependencies(resources_art_test artgen)
