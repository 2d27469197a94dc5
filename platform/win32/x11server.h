// What the SDL2 backend asks of the X server directly, where SDL's own answer would be stale or
// cost a round trip each pass.
#pragma once

#include <SDL.h>

#include <cstdint>

namespace win32 {

// The X window behind one SDL window.
struct X11Window;

// The X side of window, or null where it is not on X11 (the caller then goes through SDL). The
// first one also gives the connection the functions below use.
X11Window* X11Attach(SDL_Window* window);
// Before its SDL window is destroyed.
void X11Detach(X11Window* window);

// Whether X11Put can show 0x00RRGGBB pixels in the window as they are.
bool X11CanPut(const X11Window* window);
// Sends the pixels in [left, right) x [top, bottom) of rows of width pixels to the same place in
// the window, and flushes; nothing waits for the server, which copies them out of the request.
void X11Put(X11Window* window, const uint32_t* pixels, int width, int height, int left, int top, int right, int bottom);

// Screen position of the pointer and whether its left button is down; false without a connection
// (the caller then asks SDL). SDL's global mouse state is a cache that only some kinds of events
// refresh; the server is always current.
bool X11GlobalPointer(int* x, int* y, bool* leftDown);

// Whether the connection may have events for us: some already read, or bytes that arrived on it
// while X11Sleep slept. Always true without a connection, so that the caller pumps as before.
bool X11InputWaiting();
// The caller has read the connection: only what arrives from now on is new.
void X11InputTaken();
// Sleeps the milliseconds, watching the connection meanwhile, so that asking whether input came
// needs no call of its own.
void X11Sleep(uint32_t milliseconds);

}  // namespace win32
