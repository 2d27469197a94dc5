// The pointer as the X server has it now. SDL's global mouse state is a cache that is refreshed
// only by some kinds of events, so a pointer that merely came to rest over the window could
// read as where it was before; asking the server is always current.
#pragma once

#include <SDL.h>

namespace win32 {

// Screen position of the pointer and whether its left button is down, through the X11 display
// of window; false where window is not on X11 (the caller then asks SDL).
bool X11GlobalPointer(SDL_Window* window, int* x, int* y, bool* leftDown);

}  // namespace win32
