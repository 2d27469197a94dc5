# The replayer's render speed per tune, and how soon BASS_MusicPlay is heard per output.
# bench/sound_vs_openmpt.sh times openmpt123 on the same renders.
if(TARGET zumbalo_sound)
  zumbalo_bench(sound_bench SOURCES sound_bench.cpp LIBS zumbalo_sound)
endif()

# xmwiden: real tunes with their channels repeated, for bench/sound_callgrind.sh.
if(TARGET zumbalo_xmtests)
  add_executable(xmwiden xmwiden.cpp)
  target_link_libraries(xmwiden PRIVATE zumbalo_xm zumbalo_xmtests)
  zumbalo_warnings(xmwiden)
endif()
