# The XM loader and a short render of whatever it accepts.
zumbalo_fuzzer(xm_fuzz SOURCES xm_fuzz.cpp LIBS zumbalo_xm)
