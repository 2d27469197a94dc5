// Kept apart from the rest of the SDL2 backend: Xlib's names (Window, Bool, None...) would
// collide with ours.
#include "platform/win32/x11server.h"

#include <SDL_syswm.h>

#if defined(SDL_VIDEO_DRIVER_X11)
#include <X11/Xlib.h>
#include <poll.h>
#endif

namespace win32 {

#if defined(SDL_VIDEO_DRIVER_X11)
namespace {

Display* X11Display(SDL_Window* window) {
    if (!window) return nullptr;
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return nullptr;
    return info.info.x11.display;
}

}  // namespace
#endif

bool X11GlobalPointer(SDL_Window* window, int* x, int* y, bool* leftDown) {
#if defined(SDL_VIDEO_DRIVER_X11)
    Display* display = X11Display(window);
    if (!display) return false;
    ::Window root = 0, child = 0;
    int rootX = 0, rootY = 0, windowX = 0, windowY = 0;
    unsigned int mask = 0;
    if (!XQueryPointer(display, DefaultRootWindow(display), &root, &child, &rootX, &rootY, &windowX, &windowY, &mask)) {
        return false;
    }
    *x = rootX;
    *y = rootY;
    *leftDown = (mask & Button1Mask) != 0;
    return true;
#else
    (void)window, (void)x, (void)y, (void)leftDown;
    return false;
#endif
}

bool X11InputWaiting(SDL_Window* window) {
#if defined(SDL_VIDEO_DRIVER_X11)
    Display* display = X11Display(window);
    if (!display) return true;
    if (XEventsQueued(display, QueuedAlready) > 0) return true;
    pollfd connection = {ConnectionNumber(display), POLLIN, 0};
    return poll(&connection, 1, 0) != 0;
#else
    (void)window;
    return true;
#endif
}

}  // namespace win32
