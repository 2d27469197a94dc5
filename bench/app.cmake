# The program's costs: one main-loop pass, a click on a head up to the module loaded, and (with
# --scripted-run, for a memory tool) a whole scripted windowed run on the real resources.
zumbalo_bench(app_bench
  SOURCES app_bench.cpp
  LIBS zumbalo_app zumbalo_resources zumbalo_win32_testing)
