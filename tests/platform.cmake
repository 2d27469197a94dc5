# Our Win32 stand-in over its headless backend: windows and procedures, input and the move loop,
# regions, painting and surfaces, resources, time and message boxes.
zumbalo_test(platform_tests
  SOURCES
    platform_window_test.cpp
    platform_input_test.cpp
    platform_paint_test.cpp
    platform_kernel_test.cpp
    platform_backend_test.cpp
  LIBS zumbalo_win32_testing)
