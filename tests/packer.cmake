# Our RAR 2.0 packer: round trips through the program's reader, its code building and predictor
# model, the tune archive's reproducibility and the rar20 tool's command line.
if(TARGET zumbalo_packer AND TARGET zumbalo_core)
  zumbalo_test(packer_tests
    SOURCES packer_roundtrip_test.cpp packer_parts_test.cpp
    LIBS zumbalo_packer zumbalo_core)

  if(TARGET rar20)
    zumbalo_test(packer_tool_test SOURCES packer_tool_test.cpp LIBS zumbalo_packer)
    target_compile_definitions(packer_tool_test PRIVATE RAR20_PATH="$<TARGET_FILE:rar20>")
    add_dependencies(packer_tool_test rar20)
  endif()
endif()
