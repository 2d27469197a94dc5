# The rar20 tool through its real executable: every command, option and exit status, round trips
# of folder trees, adding to archives, and the refusals of unsafe names, inputs and outputs.
if(TARGET rar20)
  zumbalo_test(rar20_tests
    SOURCES rar20_commands_test.cpp rar20_failures_test.cpp rar20_safety_test.cpp
    LIBS zumbalo_packer)
  target_compile_definitions(rar20_tests PRIVATE RAR20_PATH="$<TARGET_FILE:rar20>")
  add_dependencies(rar20_tests rar20)
endif()

# Parts of the tool on their own: file reading and output, where a test must end the process, and
# the progress line, which the executable shows only on a terminal.
if(TARGET rar20)
  zumbalo_test(rar20_parts_test
    SOURCES rar20_mapping_test.cpp rar20_progress_test.cpp ${PROJECT_SOURCE_DIR}/tools/rar20/input.cpp
            ${PROJECT_SOURCE_DIR}/tools/rar20/output.cpp ${PROJECT_SOURCE_DIR}/tools/rar20/status.cpp
            ${PROJECT_SOURCE_DIR}/tools/rar20/progress.cpp)
  target_include_directories(rar20_parts_test PRIVATE ${PROJECT_SOURCE_DIR})
endif()
