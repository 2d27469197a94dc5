# The skinned window and its drawing: skin object, main window and caption, back buffer and the
# bitmap font, over the headless window system.
zumbalo_test(skin_tests
  SOURCES
    skin_object_test.cpp
    skin_window_test.cpp
    skin_backbuffer_test.cpp
    skin_glyph_test.cpp
  LIBS zumbalo_app zumbalo_win32_testing)
