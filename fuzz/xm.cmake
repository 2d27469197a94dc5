# The XM loader and a short render of whatever it accepts.
zumbalo_fuzzer(xm_fuzz SOURCES xm_fuzz.cpp LIBS zumbalo_xm)
# Loader seeds from our own writer: older layouts, odd header sizes, files cut short.
add_executable(xm_seeds xm_seeds.cpp)
target_link_libraries(xm_seeds PRIVATE zumbalo_xmtests)
zumbalo_warnings(xm_seeds)
