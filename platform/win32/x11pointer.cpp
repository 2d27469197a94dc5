// Kept apart from the rest of the SDL2 backend: Xlib's names (Window, Bool, None...) would
// collide with ours.
#include "platform/win32/x11pointer.h"

#include <SDL_syswm.h>

#if defined(SDL_VIDEO_DRIVER_X11)
#include <X11/Xlib.h>
#endif

namespace win32 {

bool X11GlobalPointer(SDL_Window* window, int* x, int* y, bool* leftDown) {
#if defined(SDL_VIDEO_DRIVER_X11)
    if (!window) return false;
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return false;
    Display* display = info.info.x11.display;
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

}  // namespace win32
