# The replayer's render speed per tune, and how soon BASS_MusicPlay is heard per output.
# bench/sound_vs_openmpt.sh times openmpt123 on the same renders.
if(TARGET zumbalo_sound)
  zumbalo_bench(sound_bench SOURCES sound_bench.cpp LIBS zumbalo_sound)
endif()
