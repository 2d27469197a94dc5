// Window-system part of the stand-in: classes, windows and their procedures, properties, regions,
// the message queue, painting, activation, the default procedure with its caption move loop,
// cursors and message boxes. What the backend in use does (SDL2 or the headless driver) is reached
// through its table of operations (backend.h).
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>

#include "platform/win32/backend.h"
#include "platform/win32/state.h"

namespace win32 {

namespace {

// Larger windows would only be a way to exhaust memory; nothing here needs them.
const int64_t maxWindowPixels = 16384LL * 16384LL;

std::string Lower(const char* text) {
    std::string result = text ? text : "";
    for (char& c : result) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return result;
}

bool EmptyRect(const RECT& r) { return r.left >= r.right || r.top >= r.bottom; }

RECT Union(const RECT& a, const RECT& b) {
    if (EmptyRect(a)) return b;
    if (EmptyRect(b)) return a;
    return {std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right), std::max(a.bottom, b.bottom)};
}

RECT Intersect(const RECT& a, const RECT& b) {
    RECT r = {std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
              std::min(a.bottom, b.bottom)};
    if (EmptyRect(r)) r = {0, 0, 0, 0};
    return r;
}

RECT ClientRect(const Window& window) { return {0, 0, window.width, window.height}; }

void Invalidate(Window& window, const RECT* area, bool erase) {
    RECT part = area ? Intersect(*area, ClientRect(window)) : ClientRect(window);
    if (EmptyRect(part)) return;
    window.update = Union(window.update, part);
    if (erase) window.updateErase = true;
}

// The window whose update region should be painted next, in creation order.
Window* NextToPaint(HWND filter) {
    for (auto& entry : S().windows) {
        Window& window = *entry.second;
        if (filter && Id(filter) != window.id) continue;
        if (!window.destroying && !EmptyRect(window.update)) return &window;
    }
    return nullptr;
}

bool MatchesFilter(const MSG& msg, HWND window, UINT filterMin, UINT filterMax) {
    if (window && msg.hwnd != window) return false;
    if (filterMin == 0 && filterMax == 0) return true;
    return msg.message >= filterMin && msg.message <= filterMax;
}

const WindowClass* ClassOf(const Window& window) {
    auto it = S().classes.find(Lower(window.className.c_str()));
    return it == S().classes.end() ? nullptr : &it->second;
}

void SetCaption(Window& window, const char* text) {
    window.caption = text ? text : "";
    window.captionHistory.push_back(window.caption);
    Ops().windowTitle(window);
}

void EraseBackground(HWND handle, HDC dc) {
    Window* window = FindWindow(handle);
    if (!window) return;
    const WindowClass* windowClass = ClassOf(*window);
    if (!windowClass) return;
    Object* brush = FindObject(windowClass->background, ObjectKind::Brush);
    if (!brush || brush->hollow) return;
    Object* target = FindObject(dc, ObjectKind::WindowDC);
    RECT area = ClientRect(*window);
    if (target && target->clipped) area = Intersect(area, target->clip);
    FillRect(window->pixels, area, brush->color);
    Damage(*window, area);
}

// What the default procedure does for a press on a caption: the window follows the pointer,
// keeping the offset it had when the loop began, until the left button is released.
void MoveLoop(HWND handle) {
    Window* window = FindWindow(handle);
    if (!window || !S().buttonDown) return;
    uintptr_t id = window->id;
    ++S().moveLoops;
    POINT start = Ops().pointer();
    int originX = window->x, originY = window->y;
    SendMessageA(handle, WM_ENTERSIZEMOVE, 0, 0);
    for (;;) {
        POINT pointer = start;
        bool released = false;
        if (!Ops().moveStep(id, &pointer, &released)) {
            if (!FindWindowId(id)) break;
            // Nothing scripted can ever end the move: let go where the pointer is.
            released = true;
            pointer = S().pointer;
            S().buttonDown = false;
        }
        // A window destroyed during its move ends the move; the button is released later.
        window = FindWindowId(id);
        if (!window) break;
        MoveWindowTo(*window, originX + (pointer.x - start.x), originY + (pointer.y - start.y));
        ServePaints();
        if (released) break;
    }
    Ops().moveLoopDone();
    if (FindWindowId(id)) SendMessageA(handle, WM_EXITSIZEMOVE, 0, 0);
}

// Removes the window from every table without sending anything.
void Forget(uintptr_t id) {
    State& s = S();
    auto it = s.windows.find(id);
    if (it == s.windows.end()) return;
    Window& window = *it->second;
    if (window.region) {
        if (Object* region = FindObject(Handle<HGDIOBJ>(window.region), ObjectKind::Region)) region->ownerWindow = 0;
        DeleteObjectNow(window.region);
        window.region = 0;
    }
    Ops().windowDestroyed(window);
    s.zOrder.erase(std::remove(s.zOrder.begin(), s.zOrder.end(), id), s.zOrder.end());
    // Messages for a window that is gone are never delivered.
    HWND handle = Handle<HWND>(id);
    s.queue.erase(std::remove_if(s.queue.begin(), s.queue.end(),
                                 [handle](const QueuedMessage& q) { return q.msg.hwnd == handle; }),
                  s.queue.end());
    if (s.activeWindow == id) s.activeWindow = 0;
    // Paint surfaces of the window go with it.
    for (auto object = s.objects.begin(); object != s.objects.end();) {
        if (object->second.kind == ObjectKind::WindowDC && object->second.window == id) {
            object = s.objects.erase(object);
        } else {
            ++object;
        }
    }
    s.windows.erase(it);
}

}  // namespace

Window* FindWindow(HWND window) { return FindWindowId(Id(window)); }

Window* FindWindowId(uintptr_t id) {
    auto it = S().windows.find(id);
    return it == S().windows.end() ? nullptr : it->second.get();
}

void PostInput(HWND window, UINT message, WPARAM wParam, LPARAM lParam, bool scriptedPress) {
    QueuedMessage queued;
    queued.msg.hwnd = window;
    queued.msg.message = message;
    queued.msg.wParam = wParam;
    queued.msg.lParam = lParam;
    queued.msg.time = GetTickCount();
    queued.msg.pt = S().pointer;
    queued.scriptedPress = scriptedPress;
    S().queue.push_back(queued);
}

void SetActive(uintptr_t id, int how) {
    State& s = S();
    if (id && !FindWindowId(id)) return;
    if (s.activeWindow == id) return;
    uintptr_t previous = s.activeWindow;
    s.activeWindow = id;
    if (previous && FindWindowId(previous)) {
        SendMessageA(Handle<HWND>(previous), WM_ACTIVATE, WA_INACTIVE, static_cast<LPARAM>(id));
    }
    if (id && FindWindowId(id)) {
        SendMessageA(Handle<HWND>(id), WM_ACTIVATE, static_cast<WPARAM>(how), static_cast<LPARAM>(previous));
    }
}

uintptr_t WindowAt(int x, int y) {
    State& s = S();
    for (auto it = s.zOrder.rbegin(); it != s.zOrder.rend(); ++it) {
        Window* window = FindWindowId(*it);
        if (!window || !window->visible || window->destroying) continue;
        int cx = x - window->x, cy = y - window->y;
        if (cx < 0 || cy < 0 || cx >= window->width || cy >= window->height) continue;
        if (window->region) {
            Object* region = FindObject(Handle<HGDIOBJ>(window->region), ObjectKind::Region);
            if (region && !RegionContains(*region, cx, cy)) continue;
        }
        return window->id;
    }
    return 0;
}

void MoveWindowTo(Window& window, int x, int y) {
    if (window.x == x && window.y == y) return;
    window.x = x;
    window.y = y;
    uintptr_t id = window.id;
    Ops().windowMoved(window);
    SendMessageA(Handle<HWND>(id), WM_MOVE, 0, MAKELPARAM(x, y));
}

void Damage(Window& window, const RECT& area) {
    window.damaged = Union(window.damaged, Intersect(area, ClientRect(window)));
}

void ServePaints() {
    // Bounded: a procedure that never validates must not hold a modal loop forever.
    for (int i = 0; i < 64; ++i) {
        Window* window = NextToPaint(nullptr);
        if (!window) return;
        uintptr_t id = window->id;
        SendMessageA(Handle<HWND>(id), WM_PAINT, 0, 0);
        if (Window* still = FindWindowId(id); still && !EmptyRect(still->update)) {
            ValidateRect(Handle<HWND>(id), nullptr);
        }
    }
}

}  // namespace win32

using namespace win32;

// ---- Classes and windows ----------------------------------------------------------------------

ATOM RegisterClassA(const WNDCLASSA* windowClass) {
    EnsureBackend();
    if (Failing("RegisterClassA")) return 0;
    if (!windowClass || !windowClass->lpfnWndProc || !windowClass->lpszClassName ||
        IS_INTRESOURCE(windowClass->lpszClassName) || !*windowClass->lpszClassName) {
        return 0;
    }
    std::string key = Lower(windowClass->lpszClassName);
    if (S().classes.count(key)) return 0;
    WindowClass entry;
    entry.name = windowClass->lpszClassName;
    entry.style = windowClass->style;
    entry.proc = windowClass->lpfnWndProc;
    entry.icon = windowClass->hIcon;
    entry.cursor = windowClass->hCursor;
    entry.background = windowClass->hbrBackground;
    S().classes.emplace(key, entry);
    return S().nextAtom++;
}

HWND CreateWindowExA(DWORD exStyle, LPCSTR className, LPCSTR windowName, DWORD style, int x, int y, int width,
                     int height, HWND parent, HMENU menu, HINSTANCE instance, LPVOID param) {
    EnsureBackend();
    if (Failing("CreateWindowExA")) return nullptr;
    if (!className || IS_INTRESOURCE(className)) return nullptr;
    auto found = S().classes.find(Lower(className));
    if (found == S().classes.end()) return nullptr;
    if (parent && !FindWindow(parent)) return nullptr;
    if (x == CW_USEDEFAULT) x = y = 0;
    if (width == CW_USEDEFAULT) width = 640, height = 480;
    width = std::max(width, 0);
    height = std::max(height, 0);
    if (static_cast<int64_t>(width) * height > maxWindowPixels) return nullptr;

    auto record = std::make_unique<Window>();
    Window& window = *record;
    window.id = NewHandle();
    window.className = found->second.name;
    window.style = style & ~static_cast<DWORD>(WS_VISIBLE);
    window.exStyle = exStyle;
    window.x = x;
    window.y = y;
    window.width = width;
    window.height = height;
    window.proc = found->second.proc;
    window.pixels.width = width;
    window.pixels.height = height;
    window.pixels.pixels.assign(static_cast<size_t>(width) * height, 0);
    uintptr_t id = window.id;
    HWND handle = Handle<HWND>(id);
    S().windows.emplace(id, std::move(record));
    S().zOrder.push_back(id);
    SetCaption(window, windowName);
    Ops().windowCreated(window);

    CREATESTRUCTA create = {};
    create.lpCreateParams = param;
    create.hInstance = instance;
    create.hMenu = menu;
    create.hwndParent = parent;
    create.cx = width;
    create.cy = height;
    create.x = x;
    create.y = y;
    create.style = static_cast<LONG>(style);
    create.lpszName = windowName;
    create.lpszClass = className;
    create.dwExStyle = exStyle;
    if (!SendMessageA(handle, WM_NCCREATE, 0, reinterpret_cast<LPARAM>(&create))) {
        Forget(id);
        return nullptr;
    }
    if (!FindWindow(handle)) return nullptr;
    if (SendMessageA(handle, WM_CREATE, 0, reinterpret_cast<LPARAM>(&create)) == -1) {
        DestroyWindow(handle);
        return nullptr;
    }
    if (!FindWindow(handle)) return nullptr;
    if (style & WS_VISIBLE) ShowWindow(handle, SW_SHOW);
    return handle;
}

BOOL DestroyWindow(HWND handle) {
    Window* window = FindWindow(handle);
    if (!window || window->destroying) return FALSE;
    window->destroying = true;
    uintptr_t id = window->id;
    if (window->visible) {
        window->visible = false;
        Ops().windowHidden(*window);
    }
    // Hiding the active window takes the activation away from it first.
    if (S().activeWindow == id) SetActive(0, WA_INACTIVE);
    SendMessageA(handle, WM_DESTROY, 0, 0);
    SendMessageA(handle, WM_NCDESTROY, 0, 0);
    Forget(id);
    return TRUE;
}

BOOL IsWindow(HWND window) { return FindWindow(window) != nullptr; }

BOOL ShowWindow(HWND handle, int command) {
    Window* window = FindWindow(handle);
    if (!window) return FALSE;
    BOOL wasVisible = window->visible ? TRUE : FALSE;
    uintptr_t id = window->id;
    if (command == SW_HIDE) {
        if (!window->visible) return wasVisible;
        window->visible = false;
        Ops().windowHidden(*window);
        if (S().activeWindow == id) SetActive(0, WA_INACTIVE);
        return wasVisible;
    }
    // Showing a window that is already visible changes nothing, its activation included.
    if (window->visible || window->destroying) return wasVisible;
    window->visible = true;
    Invalidate(*window, nullptr, true);
    Ops().windowShown(*window);
    SendMessageA(handle, WM_SHOWWINDOW, TRUE, 0);
    const int showNoActivate = 4, showNotActivated = 8;
    if (command != showNoActivate && command != showNotActivated) SetActive(id, WA_ACTIVE);
    return wasVisible;
}

BOOL UpdateWindow(HWND handle) {
    Window* window = FindWindow(handle);
    if (!window) return FALSE;
    if (!EmptyRect(window->update)) SendMessageA(handle, WM_PAINT, 0, 0);
    return TRUE;
}

BOOL IsWindowVisible(HWND handle) {
    Window* window = FindWindow(handle);
    return window && window->visible ? TRUE : FALSE;
}

BOOL GetWindowRect(HWND handle, LPRECT rect) {
    Window* window = FindWindow(handle);
    if (!window || !rect) return FALSE;
    *rect = {window->x, window->y, window->x + window->width, window->y + window->height};
    return TRUE;
}

BOOL GetClientRect(HWND handle, LPRECT rect) {
    Window* window = FindWindow(handle);
    if (!window || !rect) return FALSE;
    *rect = ClientRect(*window);
    return TRUE;
}

BOOL SetWindowTextA(HWND handle, LPCSTR text) {
    if (!FindWindow(handle)) return FALSE;
    return SendMessageA(handle, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text)) ? TRUE : FALSE;
}

int GetWindowTextA(HWND handle, LPSTR buffer, int bufferSize) {
    Window* window = FindWindow(handle);
    if (!window || !buffer || bufferSize <= 0) return 0;
    size_t n = std::min(window->caption.size(), static_cast<size_t>(bufferSize - 1));
    std::memcpy(buffer, window->caption.data(), n);
    buffer[n] = 0;
    return static_cast<int>(n);
}

int SetWindowRgn(HWND handle, HRGN regionHandle, BOOL redraw) {
    if (Failing("SetWindowRgn")) return 0;
    Window* window = FindWindow(handle);
    if (!window) return 0;
    Object* region = nullptr;
    if (regionHandle) {
        region = FindObject(regionHandle, ObjectKind::Region);
        // A region belongs to one window at a time.
        if (!region || (region->ownerWindow && region->ownerWindow != window->id)) return 0;
    }
    uintptr_t previous = window->region;
    uintptr_t next = regionHandle ? Id(regionHandle) : 0;
    if (previous && previous != next) {
        if (Object* old = FindObject(Handle<HGDIOBJ>(previous), ObjectKind::Region)) old->ownerWindow = 0;
        DeleteObjectNow(previous);
    }
    if (region) region->ownerWindow = window->id;
    window->region = next;
    Ops().windowShape(*window);
    if (redraw && window->visible) Invalidate(*window, nullptr, true);
    return 1;
}

LONG_PTR SetWindowLongA(HWND handle, int index, LONG_PTR value) {
    if (Failing("SetWindowLongA")) return 0;
    Window* window = FindWindow(handle);
    if (!window) return 0;
    LONG_PTR previous = 0;
    switch (index) {
        case GWL_WNDPROC:
            if (!value) return 0;
            previous = reinterpret_cast<LONG_PTR>(window->proc);
            window->proc = reinterpret_cast<WNDPROC>(value);
            break;
        case GWL_STYLE:
            previous = static_cast<LONG_PTR>(window->style);
            window->style = static_cast<DWORD>(value);
            break;
        case GWL_EXSTYLE:
            previous = static_cast<LONG_PTR>(window->exStyle);
            window->exStyle = static_cast<DWORD>(value);
            break;
        case GWL_USERDATA:
            previous = window->userData;
            window->userData = value;
            break;
        default: return 0;
    }
    return previous;
}

LONG_PTR GetWindowLongA(HWND handle, int index) {
    Window* window = FindWindow(handle);
    if (!window) return 0;
    switch (index) {
        case GWL_WNDPROC: return reinterpret_cast<LONG_PTR>(window->proc);
        case GWL_STYLE: return static_cast<LONG_PTR>(window->style | (window->visible ? WS_VISIBLE : 0));
        case GWL_EXSTYLE: return static_cast<LONG_PTR>(window->exStyle);
        case GWL_USERDATA: return window->userData;
        default: return 0;
    }
}

LRESULT CallWindowProcA(WNDPROC procedure, HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (!procedure) return 0;
    return procedure(window, message, wParam, lParam);
}

// ---- Properties -------------------------------------------------------------------------------

BOOL SetPropA(HWND handle, LPCSTR name, HANDLE data) {
    if (Failing("SetPropA")) return FALSE;
    Window* window = FindWindow(handle);
    if (!window || !name || IS_INTRESOURCE(name)) return FALSE;
    window->props[Lower(name)] = data;
    return TRUE;
}

HANDLE GetPropA(HWND handle, LPCSTR name) {
    Window* window = FindWindow(handle);
    if (!window || !name || IS_INTRESOURCE(name)) return nullptr;
    auto it = window->props.find(Lower(name));
    return it == window->props.end() ? nullptr : it->second;
}

HANDLE RemovePropA(HWND handle, LPCSTR name) {
    Window* window = FindWindow(handle);
    if (!window || !name || IS_INTRESOURCE(name)) return nullptr;
    auto it = window->props.find(Lower(name));
    if (it == window->props.end()) return nullptr;
    HANDLE data = it->second;
    window->props.erase(it);
    return data;
}

// ---- Painting ---------------------------------------------------------------------------------

BOOL IsRectEmpty(const RECT* rect) { return !rect || EmptyRect(*rect); }

BOOL UnionRect(LPRECT out, const RECT* a, const RECT* b) {
    if (!out || !a || !b) return FALSE;
    *out = Union(*a, *b);
    if (!EmptyRect(*out)) return TRUE;
    *out = {0, 0, 0, 0};
    return FALSE;
}

BOOL InvalidateRect(HWND handle, const RECT* rect, BOOL erase) {
    Window* window = FindWindow(handle);
    if (!window) return FALSE;
    Invalidate(*window, rect, erase != FALSE);
    return TRUE;
}

BOOL ValidateRect(HWND handle, const RECT* rect) {
    Window* window = FindWindow(handle);
    if (!window) return FALSE;
    // One update rectangle is kept, so a partial validation clears it only when it covers it.
    if (!rect || (rect->left <= window->update.left && rect->top <= window->update.top &&
                  rect->right >= window->update.right && rect->bottom >= window->update.bottom)) {
        window->update = {0, 0, 0, 0};
        window->updateErase = false;
    }
    return TRUE;
}

HDC BeginPaint(HWND handle, LPPAINTSTRUCT paint) {
    Window* window = FindWindow(handle);
    if (!window || !paint) return nullptr;
    uintptr_t windowId = window->id;
    RECT area = window->update;
    bool erase = window->updateErase;
    window->update = {0, 0, 0, 0};
    window->updateErase = false;
    if (!EmptyRect(area)) ++window->paintCount;

    HDC dc = GetDC(handle);
    if (!dc) return nullptr;
    Object* object = FindObject(dc, ObjectKind::WindowDC);
    object->clipped = true;
    object->clip = area;

    std::memset(paint, 0, sizeof *paint);
    paint->hdc = dc;
    paint->rcPaint = area;
    paint->fErase = TRUE;
    if (erase && !EmptyRect(area)) {
        paint->fErase = SendMessageA(handle, WM_ERASEBKGND, reinterpret_cast<WPARAM>(dc), 0) ? FALSE : TRUE;
    }
    if (!FindWindowId(windowId)) return nullptr;
    return dc;
}

BOOL EndPaint(HWND handle, const PAINTSTRUCT* paint) {
    if (!paint) return FALSE;
    ReleaseDC(handle, paint->hdc);
    Window* window = FindWindow(handle);
    if (!window) return FALSE;
    if (!EmptyRect(window->damaged)) {
        Ops().present(*window, window->damaged);
        window->damaged = {0, 0, 0, 0};
    }
    return TRUE;
}

// ---- Messages ---------------------------------------------------------------------------------

LRESULT SendMessageA(HWND handle, UINT message, WPARAM wParam, LPARAM lParam) {
    Window* window = FindWindow(handle);
    if (!window || !window->proc) return 0;
    return window->proc(handle, message, wParam, lParam);
}

BOOL PostMessageA(HWND handle, UINT message, WPARAM wParam, LPARAM lParam) {
    if (handle && !FindWindow(handle)) return FALSE;
    PostInput(handle, message, wParam, lParam);
    return TRUE;
}

void PostQuitMessage(int exitCode) {
    S().quitPending = true;
    S().quitPosted = true;
    S().quitCode = exitCode;
}

// Posted and input messages in arrival order, then the quit message, then paints: the order in
// which the window system hands them out.
BOOL PeekMessageA(LPMSG message, HWND window, UINT filterMin, UINT filterMax, UINT removeFlags) {
    EnsureBackend();
    if (!message) return FALSE;
    State& s = S();
    Ops().beforePeek();
    for (auto it = s.queue.begin(); it != s.queue.end(); ++it) {
        if (!MatchesFilter(it->msg, window, filterMin, filterMax)) continue;
        *message = it->msg;
        if (removeFlags & PM_REMOVE) {
            bool press = it->scriptedPress;
            s.queue.erase(it);
            if (press) Ops().pressRemoved();
        }
        return TRUE;
    }
    if (s.quitPending && !window && (filterMin == 0 && filterMax == 0)) {
        std::memset(message, 0, sizeof *message);
        message->message = WM_QUIT;
        message->wParam = static_cast<WPARAM>(s.quitCode);
        message->time = GetTickCount();
        message->pt = s.pointer;
        if (removeFlags & PM_REMOVE) s.quitPending = false;
        return TRUE;
    }
    bool paintWanted = (filterMin == 0 && filterMax == 0) || (filterMin <= WM_PAINT && WM_PAINT <= filterMax);
    if (paintWanted) {
        if (Window* dirty = NextToPaint(window)) {
            std::memset(message, 0, sizeof *message);
            message->hwnd = Handle<HWND>(dirty->id);
            message->message = WM_PAINT;
            message->time = GetTickCount();
            message->pt = s.pointer;
            // A paint stays pending until the window validates itself.
            return TRUE;
        }
    }
    return FALSE;
}

BOOL GetMessageA(LPMSG message, HWND window, UINT filterMin, UINT filterMax) {
    if (!message) return -1;
    for (;;) {
        if (PeekMessageA(message, window, filterMin, filterMax, PM_REMOVE)) {
            return message->message == WM_QUIT ? FALSE : TRUE;
        }
        if (!Ops().waitForMessage()) return -1;  // nothing can ever arrive
    }
}

BOOL TranslateMessage(const MSG* message) {
    // Nothing reads character messages, so key presses are not turned into them.
    if (!message) return FALSE;
    return message->message == WM_KEYDOWN || message->message == WM_SYSKEYDOWN ? TRUE : FALSE;
}

LRESULT DispatchMessageA(const MSG* message) {
    if (!message || !message->hwnd) return 0;
    HWND handle = message->hwnd;
    if (!FindWindow(handle)) return 0;
    bool press = message->message == WM_LBUTTONDOWN && Ops().pressDispatching();
    LRESULT result = SendMessageA(handle, message->message, message->wParam, message->lParam);
    if (press) Ops().pressDispatched();
    return result;
}

// ---- The default procedure --------------------------------------------------------------------

LRESULT DefWindowProcA(HWND handle, UINT message, WPARAM wParam, LPARAM lParam) {
    Window* window = FindWindow(handle);
    if (!window) return 0;
    switch (message) {
        case WM_NCCREATE: return TRUE;
        case WM_CLOSE: DestroyWindow(handle); return 0;
        case WM_NCLBUTTONDOWN:
            if (wParam == HTCAPTION) MoveLoop(handle);
            return 0;
        case WM_NCHITTEST: return HTCLIENT;
        case WM_PAINT: {
            PAINTSTRUCT paint;
            BeginPaint(handle, &paint);
            EndPaint(handle, &paint);
            return 0;
        }
        case WM_ERASEBKGND: {
            const WindowClass* windowClass = ClassOf(*window);
            Object* brush = windowClass ? FindObject(windowClass->background, ObjectKind::Brush) : nullptr;
            if (!brush || brush->hollow) return 0;
            EraseBackground(handle, reinterpret_cast<HDC>(wParam));
            return 1;
        }
        case WM_SETCURSOR: {
            if (LOWORD(lParam) != HTCLIENT) return FALSE;
            const WindowClass* windowClass = ClassOf(*window);
            if (windowClass && windowClass->cursor) SetCursor(windowClass->cursor);
            return TRUE;
        }
        case WM_SETTEXT: SetCaption(*window, reinterpret_cast<LPCSTR>(lParam)); return TRUE;
        case WM_GETTEXT: {
            char* buffer = reinterpret_cast<char*>(lParam);
            if (!buffer || wParam == 0) return 0;
            size_t n = std::min(window->caption.size(), static_cast<size_t>(wParam - 1));
            std::memcpy(buffer, window->caption.data(), n);
            buffer[n] = 0;
            return static_cast<LRESULT>(n);
        }
        default: return 0;
    }
}

// ---- Activation, metrics, cursors, message boxes ----------------------------------------------

HWND GetActiveWindow(void) { return Handle<HWND>(S().activeWindow); }

int GetSystemMetrics(int index) {
    EnsureBackend();
    int width = S().screenWidth, height = S().screenHeight;
    Ops().screenSize(&width, &height);
    switch (index) {
        case SM_CXSCREEN: return width;
        case SM_CYSCREEN: return height;
        default: return 0;
    }
}

HICON LoadIconA(HINSTANCE instance, LPCSTR name) {
    if (!name) return nullptr;
    static std::map<uintptr_t, uintptr_t> icons;
    uintptr_t key;
    if (!instance) {
        // System icons by number only.
        if (!IS_INTRESOURCE(name) || LOWORD(name) < 32512) return nullptr;
        key = 0x10000u + LOWORD(name);
    } else {
        // Icon groups of the program's own module, by number; no icon bears a name.
        if (instance != GetModuleHandleA(nullptr) || !IS_INTRESOURCE(name)) return nullptr;
        const unsigned iconGroupType = 14;
        if (!FindEmbedded(iconGroupType, LOWORD(name))) return nullptr;
        key = LOWORD(name);
    }
    auto it = icons.find(key);
    if (it != icons.end() && FindObject(Handle<HGDIOBJ>(it->second), ObjectKind::Icon)) {
        return Handle<HICON>(it->second);
    }
    uintptr_t id = NewHandle();
    Object icon;
    icon.kind = ObjectKind::Icon;
    icon.stock = true;
    icon.systemId = LOWORD(name);
    S().objects.emplace(id, std::move(icon));
    icons[key] = id;
    return Handle<HICON>(id);
}

HCURSOR LoadCursorA(HINSTANCE instance, LPCSTR name) {
    // Only the system's cursors exist; the program links none of its own.
    if (instance || !name || !IS_INTRESOURCE(name)) return nullptr;
    int id = LOWORD(name);
    static const int known[] = {32512, 32513, 32514, 32515, 32516, 32642, 32643,
                                32644, 32645, 32646, 32648, 32649, 32650, 32651};
    if (std::find(std::begin(known), std::end(known), id) == std::end(known)) return nullptr;
    return Handle<HCURSOR>(SystemCursor(id));
}

HCURSOR SetCursor(HCURSOR cursor) {
    State& s = S();
    uintptr_t previous = s.cursor;
    Object* object = cursor ? FindObject(cursor, ObjectKind::Cursor) : nullptr;
    if (cursor && !object) return Handle<HCURSOR>(previous);
    s.cursor = Id(cursor);
    if (s.cursor != previous) Ops().setCursor(object ? object->systemId : 0);
    return Handle<HCURSOR>(previous);
}

BOOL GetCursorPos(LPPOINT point) {
    EnsureBackend();
    if (!point) return FALSE;
    *point = Ops().pointer();
    return TRUE;
}

BOOL ScreenToClient(HWND handle, LPPOINT point) {
    Window* window = FindWindow(handle);
    if (!window || !point) return FALSE;
    point->x -= window->x;
    point->y -= window->y;
    return TRUE;
}

BOOL ClientToScreen(HWND handle, LPPOINT point) {
    Window* window = FindWindow(handle);
    if (!window || !point) return FALSE;
    point->x += window->x;
    point->y += window->y;
    return TRUE;
}

int MessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT type) {
    EnsureBackend();
    if (owner && !FindWindow(owner)) owner = nullptr;
    // The box takes the activation while it is up and gives it back when dismissed.
    uintptr_t active = S().activeWindow;
    if (active) SetActive(0, WA_INACTIVE);
    int answer = Ops().messageBox(owner, text ? text : "", caption ? caption : "Error", type);
    if (active && FindWindowId(active) && !S().activeWindow) SetActive(active, WA_ACTIVE);
    return answer;
}
