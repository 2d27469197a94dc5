// Kept apart from the rest of the SDL2 backend: Xlib's names (Window, Bool, None...) would
// collide with ours.
#include "platform/win32/x11server.h"

#include <SDL_syswm.h>

#include <bit>
#include <cerrno>
#include <ctime>

#if defined(SDL_VIDEO_DRIVER_X11)
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <poll.h>
#endif

namespace win32 {

namespace {

timespec Now() {
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return now;
}

timespec Later(const timespec& from, uint32_t milliseconds) {
    timespec t = from;
    t.tv_sec += static_cast<time_t>(milliseconds / 1000);
    t.tv_nsec += static_cast<long>(milliseconds % 1000) * 1000000L;
    if (t.tv_nsec >= 1000000000L) {
        t.tv_sec += 1;
        t.tv_nsec -= 1000000000L;
    }
    return t;
}

// The time from now to deadline in left; false when it has passed.
bool Until(const timespec& deadline, timespec* left) {
    timespec now = Now();
    left->tv_sec = deadline.tv_sec - now.tv_sec;
    left->tv_nsec = deadline.tv_nsec - now.tv_nsec;
    if (left->tv_nsec < 0) {
        left->tv_sec -= 1;
        left->tv_nsec += 1000000000L;
    }
    return left->tv_sec > 0 || (left->tv_sec == 0 && left->tv_nsec > 0);
}

void SleepUntil(const timespec& deadline) {
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &deadline, nullptr) == EINTR) {}
}

}  // namespace

#if defined(SDL_VIDEO_DRIVER_X11)

struct X11Window {
    Display* display = nullptr;
    ::Window window = 0;
    GC gc = nullptr;  // only where the visual takes our pixels as they are
    Visual* visual = nullptr;
};

namespace {

Display* connection = nullptr;
// Until the first sleep has watched the connection, assume something came.
bool arrived = true;

// A depth-24 window with 32-bit pixels and these masks holds 0x00RRGGBB words unchanged; Xlib
// swaps bytes itself where the server's order differs from ours. SDL may choose a direct-colour
// visual: its colour map then acts on our words as it did on those SDL's own surface sent.
bool TakesOurPixels(Display* display, const XWindowAttributes& attributes) {
    const Visual* visual = attributes.visual;
    bool rgb = visual && (visual->c_class == TrueColor || visual->c_class == DirectColor);
    if (attributes.depth != 24 || !rgb || visual->red_mask != 0xFF0000 || visual->green_mask != 0x00FF00 ||
        visual->blue_mask != 0x0000FF) {
        return false;
    }
    int count = 0;
    XPixmapFormatValues* formats = XListPixmapFormats(display, &count);
    bool fits = false;
    for (int i = 0; i < count; ++i) {
        if (formats[i].depth == 24) fits = formats[i].bits_per_pixel == 32;
    }
    if (formats) XFree(formats);
    return fits;
}

}  // namespace

X11Window* X11Attach(SDL_Window* window) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!window || !SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return nullptr;
    auto* record = new X11Window;
    record->display = info.info.x11.display;
    record->window = info.info.x11.window;
    if (!connection) connection = record->display;
    XWindowAttributes attributes;
    if (XGetWindowAttributes(record->display, record->window, &attributes) &&
        TakesOurPixels(record->display, attributes)) {
        record->gc = XCreateGC(record->display, record->window, 0, nullptr);
        record->visual = attributes.visual;
    }
    return record;
}

void X11Detach(X11Window* window) {
    if (!window) return;
    if (window->gc) XFreeGC(window->display, window->gc);
    delete window;
}

bool X11CanPut(const X11Window* window) { return window && window->gc; }

void X11Put(X11Window* window, const uint32_t* pixels, int width, int height, int left, int top, int right,
            int bottom) {
    if (!X11CanPut(window) || right <= left || bottom <= top) return;
    XImage image = {};
    image.width = width;
    image.height = height;
    image.format = ZPixmap;
    // Xlib only reads the pixels.
    image.data = const_cast<char*>(reinterpret_cast<const char*>(pixels));
    image.byte_order = std::endian::native == std::endian::little ? LSBFirst : MSBFirst;
    image.bitmap_unit = 32;
    image.bitmap_bit_order = image.byte_order;
    image.bitmap_pad = 32;
    image.depth = 24;
    image.bytes_per_line = width * 4;
    image.bits_per_pixel = 32;
    image.red_mask = window->visual->red_mask;
    image.green_mask = window->visual->green_mask;
    image.blue_mask = window->visual->blue_mask;
    if (!XInitImage(&image)) return;
    XPutImage(window->display, window->window, window->gc, &image, left, top, left, top,
              static_cast<unsigned>(right - left), static_cast<unsigned>(bottom - top));
    XFlush(window->display);
}

bool X11GlobalPointer(int* x, int* y, bool* leftDown) {
    if (!connection) return false;
    ::Window root = 0, child = 0;
    int rootX = 0, rootY = 0, windowX = 0, windowY = 0;
    unsigned int mask = 0;
    if (!XQueryPointer(connection, DefaultRootWindow(connection), &root, &child, &rootX, &rootY, &windowX, &windowY,
                       &mask)) {
        return false;
    }
    *x = rootX;
    *y = rootY;
    *leftDown = (mask & Button1Mask) != 0;
    return true;
}

// Reading the queue's length needs no lock: only this thread talks to the server.
bool X11InputWaiting() { return !connection || arrived || XQLength(connection) > 0; }

void X11InputTaken() { arrived = false; }

void X11Sleep(uint32_t milliseconds) {
    timespec deadline = Later(Now(), milliseconds), left;
    // Bytes already noted would end the wait at once: then only the time is slept.
    if (connection && !arrived && Until(deadline, &left)) {
        pollfd watched = {ConnectionNumber(connection), POLLIN, 0};
        if (ppoll(&watched, 1, &left, nullptr) == 0) return;
        // Input, a broken connection, or a signal, which may leave SDL an event of its own to
        // make at its next pump (a quit): the rest of the time is slept, the pump comes after.
        arrived = true;
    }
    SleepUntil(deadline);
}

#else

struct X11Window {};

X11Window* X11Attach(SDL_Window*) { return nullptr; }
void X11Detach(X11Window*) {}
bool X11CanPut(const X11Window*) { return false; }
void X11Put(X11Window*, const uint32_t*, int, int, int, int, int, int) {}
bool X11GlobalPointer(int*, int*, bool*) { return false; }
bool X11InputWaiting() { return true; }
void X11InputTaken() {}

void X11Sleep(uint32_t milliseconds) { SleepUntil(Later(Now(), milliseconds)); }

#endif

}  // namespace win32
