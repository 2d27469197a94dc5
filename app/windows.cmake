# Windows: zumbalo.exe, a GUI-subsystem program (WinMain, no console) whose C and C++ runtimes
# are linked in statically, so that it needs nothing beyond the system DLLs.
add_executable(zumbalo WIN32)
target_link_libraries(zumbalo PRIVATE zumbalo_app zumbalo_resources user32 gdi32 winmm)
# -s: the runtime libraries bring debug sections that a release build has no use for.
target_link_options(zumbalo PRIVATE -static $<$<CONFIG:Release,MinSizeRel>:-s>)
zumbalo_warnings(zumbalo)
