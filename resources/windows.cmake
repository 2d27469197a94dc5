# Windows: the items go into the executable as real resources, compiled from zumbalo.rc by
# windres. An object library, because a linker takes nothing from an archive member that no
# symbol asks for, and nothing refers to a resource object by name.
set(zumbalo_scrambled ${CMAKE_CURRENT_BINARY_DIR}/tunes.scrambled)
set(zumbalo_rc_inputs
  ${CMAKE_CURRENT_SOURCE_DIR}/ids.h
  ${CMAKE_CURRENT_SOURCE_DIR}/artwork.bmp
  ${CMAKE_CURRENT_SOURCE_DIR}/outline.rgn
  ${CMAKE_CURRENT_SOURCE_DIR}/font.bmp
  ${CMAKE_CURRENT_SOURCE_DIR}/icon.ico
  ${zumbalo_scrambled})

add_library(zumbalo_resources OBJECT zumbalo.rc)
target_include_directories(zumbalo_resources PRIVATE ${CMAKE_CURRENT_SOURCE_DIR} ${CMAKE_CURRENT_BINARY_DIR}
                                                    ${PROJECT_SOURCE_DIR})
zumbalo_scramble_tunes(${CMAKE_CURRENT_SOURCE_DIR}/tunes.rar ${zumbalo_scrambled})
# windres reads the files the script names but reports no dependencies on them.
set_source_files_properties(zumbalo.rc PROPERTIES OBJECT_DEPENDS "${zumbalo_rc_inputs}")
