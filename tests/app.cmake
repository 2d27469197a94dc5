# The program's shell: rip switch and rip mode, the windowed mode and its main loop, playback
# control, the tune table and the ticker, over the headless window system and the null output.
zumbalo_test(app_tests
  SOURCES
    app_rules_test.cpp
    app_ticker_test.cpp
    app_startup_test.cpp
    app_playback_test.cpp
    app_windowed_test.cpp
  LIBS zumbalo_app zumbalo_win32_testing zumbalo_sound_calls)

# The real program on its real embedded resources.
zumbalo_test(app_scenario_tests
  SOURCES app_scenario_test.cpp
  LIBS zumbalo_app zumbalo_resources zumbalo_win32_testing zumbalo_sound_calls)
add_dependencies(app_scenario_tests zumbalo)
target_compile_definitions(app_scenario_tests PRIVATE ZUMBALO_PROGRAM="$<TARGET_FILE:zumbalo>")
