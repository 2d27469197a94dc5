// The SDL2 backend: each window of the stand-in is mirrored by a borderless SDL window, shaped
// from its region where the display supports shaped windows (X11), and painted from the pixels
// the program drew; SDL's input and focus events come back as the Win32 messages.
#include <SDL.h>
#include <SDL_shape.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>

#include "platform/win32/backend.h"
#include "platform/win32/pumping.h"
#include "platform/win32/state.h"
#include "platform/win32/x11server.h"

namespace win32 {

namespace {

struct SdlWindow {
    SDL_Window* window = nullptr;
    bool shaped = false;
    X11Window* x11 = nullptr;  // null where the window is not on X11
};

// SDL window id -> our window id.
std::map<Uint32, uintptr_t> byId;
std::map<int, SDL_Cursor*> cursors;

SdlWindow* Of(Window& window) { return static_cast<SdlWindow*>(window.backend); }

// SDL queues events of its own as our calls change its windows, besides those its pump reads: the
// queue is read after either, and otherwise left alone.
bool queueMayHold = true;

Window* FromSdl(Uint32 sdlId) {
    auto it = byId.find(sdlId);
    return it == byId.end() ? nullptr : FindWindowId(it->second);
}

void Place(Window& window) {
    queueMayHold = true;
    if (SdlWindow* w = Of(window)) SDL_SetWindowPosition(w->window, window.x, window.y);
}

UINT VirtualKey(SDL_Keycode key) {
    if (key >= SDLK_a && key <= SDLK_z) return static_cast<UINT>('A' + (key - SDLK_a));
    if (key >= SDLK_0 && key <= SDLK_9) return static_cast<UINT>('0' + (key - SDLK_0));
    switch (key) {
        case SDLK_ESCAPE: return VK_ESCAPE;
        case SDLK_RETURN: return VK_RETURN;
        case SDLK_BACKSPACE: return VK_BACK;
        case SDLK_TAB: return VK_TAB;
        case SDLK_SPACE: return VK_SPACE;
        case SDLK_LEFT: return VK_LEFT;
        case SDLK_RIGHT: return VK_RIGHT;
        case SDLK_UP: return VK_UP;
        case SDLK_DOWN: return VK_DOWN;
        default: return 0;
    }
}

void GlobalPointer(int* x, int* y, bool* leftDown) {
    if (X11GlobalPointer(x, y, leftDown)) return;
    Uint32 buttons = SDL_GetGlobalMouseState(x, y);
    *leftDown = (buttons & SDL_BUTTON_LMASK) != 0;
}

// The pointer as the last event over one of our windows placed it. It cannot move over them
// without an event, so the server is asked (a round trip) only where it may have gone elsewhere:
// at the start, on entering or leaving a window, at a button, after a window moved.
POINT knownPointer = {0, 0};
bool pointerKnown = false;

void ForgetPointer() { pointerKnown = false; }

POINT SdlPointer() {
    if (!pointerKnown) {
        int x = 0, y = 0;
        bool leftDown = false;
        GlobalPointer(&x, &y, &leftDown);
        knownPointer = {x, y};
        pointerKnown = true;
    }
    return knownPointer;
}

// Half a second at the program's pace.
PumpSchedule pumps(50);

bool ShouldPump() {
    if (!pumps.Pass(X11InputWaiting())) return false;
    X11InputTaken();
    return true;
}

void PostMove(Window& window, int x, int y) {
    State& s = S();
    HWND handle = Handle<HWND>(window.id);
    uintptr_t id = window.id;
    SendMessageA(handle, WM_SETCURSOR, reinterpret_cast<WPARAM>(handle), MAKELPARAM(HTCLIENT, WM_MOUSEMOVE));
    if (!FindWindowId(id)) return;
    WPARAM buttons = s.buttonDown ? MK_LBUTTON : 0;
    if (!s.queue.empty() && s.queue.back().msg.hwnd == handle && s.queue.back().msg.message == WM_MOUSEMOVE) {
        s.queue.back().msg.lParam = MAKELPARAM(x, y);
        s.queue.back().msg.wParam = buttons;
        return;
    }
    PostInput(handle, WM_MOUSEMOVE, buttons, MAKELPARAM(x, y));
}

void HandleWindowEvent(const SDL_WindowEvent& e) {
    Window* window = FromSdl(e.windowID);
    if (!window) return;
    uintptr_t id = window->id;
    switch (e.event) {
        case SDL_WINDOWEVENT_FOCUS_GAINED: SetActive(id, WA_ACTIVE); break;
        case SDL_WINDOWEVENT_FOCUS_LOST:
            if (S().activeWindow == id) SetActive(0, WA_INACTIVE);
            break;
        case SDL_WINDOWEVENT_EXPOSED: InvalidateRect(Handle<HWND>(id), nullptr, FALSE); break;
        case SDL_WINDOWEVENT_MOVED:
            // Moved by someone else (a window manager): take the position over.
            window->x = e.data1;
            window->y = e.data2;
            ForgetPointer();
            break;
        case SDL_WINDOWEVENT_ENTER:
        case SDL_WINDOWEVENT_LEAVE: ForgetPointer(); break;
        case SDL_WINDOWEVENT_CLOSE: PostInput(Handle<HWND>(id), WM_CLOSE, 0, 0); break;
        default: break;
    }
}

bool SdlStart() {
    SDL_SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");
    SDL_SetHint(SDL_HINT_VIDEO_MINIMIZE_ON_FOCUS_LOSS, "0");
    // A window surface backed by a renderer makes SDL recreate the X window, which drops its
    // shape; the plain X11 framebuffer keeps it.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return false;
    return true;
}

void SdlWindowCreated(Window& window) {
    int width = std::max(window.width, 1), height = std::max(window.height, 1);
    Uint32 flags = SDL_WINDOW_HIDDEN | SDL_WINDOW_BORDERLESS;
    auto* record = new SdlWindow;
    queueMayHold = true;
    record->window =
        SDL_CreateShapedWindow(window.caption.c_str(), static_cast<unsigned>(window.x), static_cast<unsigned>(window.y),
                               static_cast<unsigned>(width), static_cast<unsigned>(height), flags);
    record->shaped = record->window != nullptr;
    if (!record->window) {
        record->window = SDL_CreateWindow(window.caption.c_str(), window.x, window.y, width, height, flags);
    }
    if (!record->window) {
        delete record;
        return;
    }
    record->x11 = X11Attach(record->window);
    window.backend = record;
    byId[SDL_GetWindowID(record->window)] = window.id;
    Place(window);
}

void SdlWindowDestroyed(Window& window) {
    SdlWindow* record = Of(window);
    if (!record) return;
    byId.erase(SDL_GetWindowID(record->window));
    queueMayHold = true;
    X11Detach(record->x11);
    SDL_DestroyWindow(record->window);
    delete record;
    window.backend = nullptr;
}

void SdlWindowShown(Window& window) {
    SdlWindow* record = Of(window);
    if (!record) return;
    SDL_ShowWindow(record->window);
    Place(window);
    SDL_RaiseWindow(record->window);
    ForgetPointer();
}

void SdlWindowHidden(Window& window) {
    queueMayHold = true;
    if (SdlWindow* record = Of(window)) SDL_HideWindow(record->window);
}

void SdlWindowMoved(Window& window) {
    Place(window);
    ForgetPointer();
}

void SdlWindowShape(Window& window) {
    SdlWindow* record = Of(window);
    if (!record || !record->shaped) return;
    int width = std::max(window.width, 1), height = std::max(window.height, 1);
    SDL_Surface* mask = SDL_CreateRGBSurfaceWithFormat(0, width, height, 32, SDL_PIXELFORMAT_ARGB8888);
    if (!mask) return;
    Object* region = window.region ? FindObject(Handle<HGDIOBJ>(window.region), ObjectKind::Region) : nullptr;
    for (int y = 0; y < height; ++y) {
        auto* row =
            reinterpret_cast<Uint32*>(static_cast<Uint8*>(mask->pixels) + static_cast<ptrdiff_t>(y) * mask->pitch);
        for (int x = 0; x < width; ++x) {
            bool inside = !region || RegionContains(*region, x, y);
            row[x] = inside ? 0xFF000000u : 0x00000000u;
        }
    }
    SDL_WindowShapeMode mode;
    mode.mode = ShapeModeBinarizeAlpha;
    mode.parameters.binarizationCutoff = 128;
    SDL_SetWindowShape(record->window, mask, &mode);
    SDL_FreeSurface(mask);
    // The first shape also places the window where it was created; keep ours.
    Place(window);
}

void SdlWindowTitle(Window& window) {
    queueMayHold = true;
    if (SdlWindow* record = Of(window)) SDL_SetWindowTitle(record->window, window.caption.c_str());
}

// Only the damaged rectangle is sent to the display: between two passes that is the ticker's ink
// at most. On X11 it goes straight to the window: SDL's window surface would wait for the server
// to finish each update.
void SdlPresent(Window& window, const RECT& damaged) {
    SdlWindow* record = Of(window);
    if (!record) return;
    int left = std::max(damaged.left, 0), top = std::max(damaged.top, 0);
    int right = std::min(damaged.right, window.pixels.width), bottom = std::min(damaged.bottom, window.pixels.height);
    if (X11CanPut(record->x11)) {
        X11Put(record->x11, window.pixels.pixels.data(), window.pixels.width, window.pixels.height, left, top, right,
               bottom);
        return;
    }
    SDL_Surface* target = SDL_GetWindowSurface(record->window);
    if (!target) return;
    right = std::min(right, target->w);
    bottom = std::min(bottom, target->h);
    if (right <= left || bottom <= top) return;
    if (SDL_MUSTLOCK(target)) SDL_LockSurface(target);
    const uint32_t* from = window.pixels.pixels.data() + static_cast<ptrdiff_t>(top) * window.pixels.width + left;
    Uint8* to = static_cast<Uint8*>(target->pixels) + static_cast<ptrdiff_t>(top) * target->pitch +
                static_cast<ptrdiff_t>(left) * target->format->BytesPerPixel;
    SDL_ConvertPixels(right - left, bottom - top, SDL_PIXELFORMAT_RGB888, from, window.pixels.width * 4,
                      target->format->format, to, target->pitch);
    if (SDL_MUSTLOCK(target)) SDL_UnlockSurface(target);
    SDL_Rect area = {left, top, right - left, bottom - top};
    SDL_UpdateWindowSurfaceRects(record->window, &area, 1);
}

void SdlPumpEvents() {
    State& s = S();
    if (ShouldPump()) {
        SDL_PumpEvents();
        queueMayHold = true;
    }
    if (!queueMayHold) return;
    // What the events below do may queue more, for the next pass to read.
    queueMayHold = false;
    SDL_Event e;
    while (SDL_PeepEvents(&e, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) > 0) {
        switch (e.type) {
            case SDL_MOUSEBUTTONDOWN:
            case SDL_MOUSEBUTTONUP: {
                if (e.button.button != SDL_BUTTON_LEFT) break;
                Window* window = FromSdl(e.button.windowID);
                ForgetPointer();
                s.pointer = SdlPointer();
                bool down = e.type == SDL_MOUSEBUTTONDOWN;
                s.buttonDown = down;
                if (!window) break;
                uintptr_t id = window->id;
                if (down) {
                    s.pressPoint = s.pointer;
                    // A click gives the window the keyboard, as it does on Windows, also where
                    // no window manager would.
                    if (SDL_GetKeyboardFocus() != Of(*window)->window) SDL_SetWindowInputFocus(Of(*window)->window);
                    if (s.activeWindow != id) SetActive(id, WA_CLICKACTIVE);
                    if (!FindWindowId(id)) break;
                }
                PostInput(Handle<HWND>(id), down ? WM_LBUTTONDOWN : WM_LBUTTONUP, down ? MK_LBUTTON : 0,
                          MAKELPARAM(e.button.x, e.button.y));
                break;
            }
            case SDL_MOUSEMOTION:
                if (Window* window = FromSdl(e.motion.windowID)) {
                    knownPointer = {window->x + e.motion.x, window->y + e.motion.y};
                    pointerKnown = true;
                    PostMove(*window, e.motion.x, e.motion.y);
                }
                break;
            case SDL_KEYDOWN:
            case SDL_KEYUP: {
                UINT key = VirtualKey(e.key.keysym.sym);
                Window* window = FromSdl(e.key.windowID);
                if (!window && s.activeWindow) window = FindWindowId(s.activeWindow);
                if (!key || !window) break;
                bool down = e.type == SDL_KEYDOWN;
                LPARAM flags =
                    down ? (e.key.repeat ? static_cast<LPARAM>(0x40000001) : 1) : static_cast<LPARAM>(0xC0000001u);
                PostInput(Handle<HWND>(window->id), down ? WM_KEYDOWN : WM_KEYUP, key, flags);
                break;
            }
            case SDL_WINDOWEVENT: HandleWindowEvent(e.window); break;
            case SDL_QUIT:
                // The session asks the program to end (a signal, or the last window closed).
                for (auto& entry : s.windows) PostInput(Handle<HWND>(entry.first), WM_CLOSE, 0, 0);
                break;
            default: break;
        }
    }
}

void SdlScreenSize(int* width, int* height) {
    SDL_Rect bounds;
    if (SDL_GetDisplayBounds(0, &bounds) == 0) {
        *width = bounds.w;
        *height = bounds.h;
    }
}

void SdlSetCursor(int systemId) {
    if (!systemId) {
        SDL_ShowCursor(SDL_DISABLE);
        return;
    }
    SDL_SystemCursor shape = SDL_SYSTEM_CURSOR_ARROW;
    switch (systemId) {
        case 32513: shape = SDL_SYSTEM_CURSOR_IBEAM; break;
        case 32514: shape = SDL_SYSTEM_CURSOR_WAIT; break;
        case 32515: shape = SDL_SYSTEM_CURSOR_CROSSHAIR; break;
        case 32648: shape = SDL_SYSTEM_CURSOR_NO; break;
        case 32649: shape = SDL_SYSTEM_CURSOR_HAND; break;
        case 32650: shape = SDL_SYSTEM_CURSOR_WAITARROW; break;
        default: break;
    }
    SDL_Cursor*& cursor = cursors[shape];
    if (!cursor) cursor = SDL_CreateSystemCursor(shape);
    if (cursor) SDL_SetCursor(cursor);
    SDL_ShowCursor(SDL_ENABLE);
}

int SdlMessageBox(HWND owner, const char* text, const char* caption, UINT style) {
    const UINT iconMask = 0xF0, buttonMask = 0x0F;
    Uint32 flags = 0;
    switch (style & iconMask) {
        case MB_ICONERROR: flags = SDL_MESSAGEBOX_ERROR; break;
        case MB_ICONWARNING: flags = SDL_MESSAGEBOX_WARNING; break;
        case MB_ICONINFORMATION:
        case MB_ICONQUESTION: flags = SDL_MESSAGEBOX_INFORMATION; break;
        default: break;
    }
    const Uint32 enter = SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT, escape = SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT;
    SDL_MessageBoxButtonData buttons[2];
    int count = 0;
    switch (style & buttonMask) {
        case MB_OKCANCEL:
            buttons[count++] = {enter, IDOK, "OK"};
            buttons[count++] = {escape, IDCANCEL, "Cancel"};
            break;
        case MB_YESNO:
            buttons[count++] = {enter, IDYES, "Yes"};
            buttons[count++] = {escape, IDNO, "No"};
            break;
        default: buttons[count++] = {enter | escape, IDOK, "OK"}; break;
    }
    SDL_Window* parent = nullptr;
    if (Window* window = FindWindow(owner)) {
        if (SdlWindow* record = Of(*window)) parent = record->window;
    }
    SDL_MessageBoxData data = {};
    data.flags = flags;
    data.window = parent;
    data.title = caption;
    data.message = text;
    data.numbuttons = count;
    data.buttons = buttons;
    int pressed = 0;
    queueMayHold = true;
    if (SDL_ShowMessageBox(&data, &pressed) != 0) {
        // No box could be shown: say it where a user can still read it, on one line, and go on
        // as after OK.
        std::string line = text;
        std::replace(line.begin(), line.end(), '\n', ' ');
        std::fprintf(stderr, "%s: %s\n", caption, line.c_str());
        return IDOK;
    }
    // A box closed without any button counts as its escape answer.
    if (pressed < 0) return count == 1 ? IDOK : buttons[1].buttonid;
    return pressed;
}

bool SdlMoveStep(uintptr_t, POINT* pointer, bool* released) {
    SDL_Delay(10);
    queueMayHold = true;
    SDL_PumpEvents();
    // The move consumes the pointer's own events, as the window system's move loop does.
    SDL_FlushEvents(SDL_MOUSEMOTION, SDL_MOUSEBUTTONUP);
    int x = 0, y = 0;
    bool leftDown = false;
    GlobalPointer(&x, &y, &leftDown);
    *pointer = {x, y};
    *released = !leftDown;
    return true;
}

void SdlMoveLoopDone() {
    S().buttonDown = false;
    ForgetPointer();
    queueMayHold = true;
    SDL_PumpEvents();
    SDL_FlushEvents(SDL_MOUSEMOTION, SDL_MOUSEBUTTONUP);
}

}  // namespace

extern const BackendOps sdlBackend = {
    .name = "sdl2",
    .start = SdlStart,
    .windowCreated = SdlWindowCreated,
    .windowDestroyed = SdlWindowDestroyed,
    .windowShown = SdlWindowShown,
    .windowHidden = SdlWindowHidden,
    .windowMoved = SdlWindowMoved,
    .windowShape = SdlWindowShape,
    .windowTitle = SdlWindowTitle,
    .present = SdlPresent,
    .beforePeek = SdlPumpEvents,
    .sleep = X11Sleep,
    .screenSize = SdlScreenSize,
    .pointer = SdlPointer,
    .setCursor = SdlSetCursor,
    .messageBox = SdlMessageBox,
    .moveStep = SdlMoveStep,
    .moveLoopDone = SdlMoveLoopDone,
};

}  // namespace win32
