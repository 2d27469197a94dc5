# Our RAR 2.0 packer: round trips through the program's reader, its code building and predictor
# model and the tune archive's reproducibility.
if(TARGET zumbalo_packer AND TARGET zumbalo_core)
  zumbalo_test(packer_tests
    SOURCES packer_roundtrip_test.cpp packer_parts_test.cpp
    LIBS zumbalo_packer zumbalo_core)
endif()
