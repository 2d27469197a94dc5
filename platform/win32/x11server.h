// What the SDL2 backend asks of the X server directly, where SDL's own answer would be stale or
// cost a round trip each pass.
#pragma once

#include <SDL.h>

namespace win32 {

// Screen position of the pointer and whether its left button is down, through the X11 display
// of window; false where window is not on X11 (the caller then asks SDL). SDL's global mouse
// state is a cache that only some kinds of events refresh; the server is always current.
bool X11GlobalPointer(SDL_Window* window, int* x, int* y, bool* leftDown);

// Whether the display of window may have events for us: some already read, or bytes waiting on
// the connection. Always true where window is not on X11, so that the caller pumps as before.
bool X11InputWaiting(SDL_Window* window);

}  // namespace win32
