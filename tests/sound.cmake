# The sound layer: XM loader, replayer and mixer, the layer's calls, the SDL2 output.
if(TARGET zumbalo_sound AND TARGET zumbalo_xmtests)
  zumbalo_test(sound_tests
    SOURCES
      sound_loader_test.cpp
      sound_player_test.cpp
      sound_mixer_test.cpp
      sound_bass_test.cpp
    LIBS zumbalo_sound zumbalo_sound_calls zumbalo_xmtests)
  if(TARGET xmrender)
    zumbalo_test(sound_xmrender_tests SOURCES sound_xmrender_test.cpp LIBS zumbalo_sound zumbalo_xmtests)
    target_compile_definitions(sound_xmrender_tests PRIVATE ZUMBALO_XMRENDER="$<TARGET_FILE:xmrender>")
    add_dependencies(sound_xmrender_tests xmrender)
  endif()
  # The SDL2 output (Unix builds; the Windows build has waveOut instead).
  if(NOT WIN32)
    zumbalo_test(sound_sdl_tests SOURCES sound_sdl_test.cpp LIBS zumbalo_sound zumbalo_xmtests)
    # Run by scripts/stages/50-tsan.sh under ThreadSanitizer as well.
    zumbalo_test(sound_thread_tests SOURCES sound_threads_test.cpp LIBS zumbalo_sound zumbalo_xmtests)
  endif()
endif()
