# Cross build for 32-bit Windows with Debian's mingw-w64 (i686-w64-mingw32).
# The posix thread model is used because GCC 12's win32 model has no std::thread or std::mutex;
# its runtime (winpthread) is linked statically along with libgcc and libstdc++ (app/windows.cmake),
# so the executable needs nothing beyond the system DLLs.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86)

set(ZUMBALO_MINGW_TRIPLE i686-w64-mingw32)
set(CMAKE_C_COMPILER ${ZUMBALO_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${ZUMBALO_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${ZUMBALO_MINGW_TRIPLE}-windres)
set(CMAKE_AR ${ZUMBALO_MINGW_TRIPLE}-ar CACHE FILEPATH "")
set(CMAKE_RANLIB ${ZUMBALO_MINGW_TRIPLE}-ranlib CACHE FILEPATH "")

# SSE2, which every processor that runs a current Windows has: without it the vector code of the
# unpacker and the replayer is spelled out in scalar steps (about 900 KB of code), and floating
# point goes through the x87 unit, whose rounding differs from every other build's.
set(CMAKE_C_FLAGS_INIT "-msse2 -mfpmath=sse")
set(CMAKE_CXX_FLAGS_INIT "-msse2 -mfpmath=sse")

set(CMAKE_FIND_ROOT_PATH /usr/${ZUMBALO_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Test programs built in this tree run through Wine when CTest or a script asks for the emulator.
find_program(ZUMBALO_WINE wine)
if(ZUMBALO_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${ZUMBALO_WINE})
endif()
