// Read-back of the window system's state for tests: windows, their pixels, outline and caption,
// cursor, queue and GDI objects. A library of its own, which the shipped program does not link.
#include "platform/win32/readback.h"

#include <algorithm>
#include <cctype>
#include <utility>

#include "platform/win32/state.h"

using namespace win32;

namespace {

// A window's field as get reads it, or the field's empty value for a handle that is no window.
template <typename Get>
auto Field(HWND handle, Get get) -> decltype(get(std::declval<const Window&>())) {
    Window* window = FindWindow(handle);
    return window ? get(*window) : decltype(get(*window)){};
}

}  // namespace

std::vector<HWND> HeadlessWindows() {
    std::vector<HWND> result;
    for (auto& entry : S().windows) result.push_back(Handle<HWND>(entry.first));
    return result;
}

HWND HeadlessFindWindow(const char* className) {
    if (!className) return nullptr;
    std::string wanted = className;
    for (auto& entry : S().windows) {
        const std::string& name = entry.second->className;
        bool same =
            name.size() == wanted.size() && std::equal(name.begin(), name.end(), wanted.begin(), [](char a, char b) {
                return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
            });
        if (same) return Handle<HWND>(entry.first);
    }
    return nullptr;
}

HWND HeadlessActiveWindow() { return Handle<HWND>(S().activeWindow); }

POINT HeadlessWindowPosition(HWND handle) {
    return Field(handle, [](const Window& w) { return POINT{w.x, w.y}; });
}

int HeadlessWindowWidth(HWND handle) {
    return Field(handle, [](const Window& w) { return w.width; });
}

int HeadlessWindowHeight(HWND handle) {
    return Field(handle, [](const Window& w) { return w.height; });
}

bool HeadlessWindowVisible(HWND handle) {
    return Field(handle, [](const Window& w) { return w.visible; });
}

DWORD HeadlessWindowStyle(HWND handle) {
    return Field(handle, [](const Window& w) { return w.style; });
}

DWORD HeadlessWindowExStyle(HWND handle) {
    return Field(handle, [](const Window& w) { return w.exStyle; });
}

std::string HeadlessWindowCaption(HWND handle) {
    return Field(handle, [](const Window& w) { return w.caption; });
}

std::string HeadlessWindowClassName(HWND handle) {
    return Field(handle, [](const Window& w) { return w.className; });
}

std::vector<std::string> HeadlessCaptionHistory(HWND handle) {
    return Field(handle, [](const Window& w) { return w.captionHistory; });
}

bool HeadlessWindowHasRegion(HWND handle) {
    Window* window = FindWindow(handle);
    return window && window->region && FindObject(Handle<HGDIOBJ>(window->region), ObjectKind::Region);
}

std::vector<RECT> HeadlessWindowRegion(HWND handle) {
    Window* window = FindWindow(handle);
    if (!window || !window->region) return {};
    Object* region = FindObject(Handle<HGDIOBJ>(window->region), ObjectKind::Region);
    return region ? region->rects : std::vector<RECT>();
}

bool HeadlessWindowPointVisible(HWND handle, int x, int y) {
    Window* window = FindWindow(handle);
    if (!window || x < 0 || y < 0 || x >= window->width || y >= window->height) return false;
    if (!window->region) return true;
    Object* region = FindObject(Handle<HGDIOBJ>(window->region), ObjectKind::Region);
    return !region || RegionContains(*region, x, y);
}

std::vector<uint32_t> HeadlessWindowPixels(HWND handle) {
    return Field(handle, [](const Window& w) { return w.pixels.pixels; });
}

uint32_t HeadlessWindowPixel(HWND handle, int x, int y) {
    Window* window = FindWindow(handle);
    if (!window || x < 0 || y < 0 || x >= window->pixels.width || y >= window->pixels.height) return 0;
    return window->pixels.pixels[static_cast<size_t>(y) * window->pixels.width + x];
}

int HeadlessPaintCount(HWND handle) {
    return Field(handle, [](const Window& w) { return w.paintCount; });
}

RECT HeadlessUpdateRect(HWND handle) {
    return Field(handle, [](const Window& w) { return w.update; });
}

HCURSOR HeadlessCurrentCursor() { return Handle<HCURSOR>(S().cursor); }

int HeadlessCursorId(HCURSOR cursor) {
    Object* object = FindObject(cursor, ObjectKind::Cursor);
    return object ? object->systemId : 0;
}

bool HeadlessQuitPosted() { return S().quitPosted; }
int HeadlessQuitCode() { return S().quitCode; }
size_t HeadlessQueuedMessages() { return S().queue.size(); }

int HeadlessLiveGdiObjects() {
    int count = 0;
    for (auto& entry : S().objects) {
        const Object& object = entry.second;
        if (object.stock) continue;
        if (object.kind == ObjectKind::Bitmap || object.kind == ObjectKind::Region ||
            object.kind == ObjectKind::MemoryDC) {
            ++count;
        }
    }
    return count;
}

std::vector<uint32_t> HeadlessSurfacePixels(HDC dc, int* width, int* height) {
    FlushCopies();
    const Surface* surface = nullptr;
    if (Object* memory = FindObject(dc, ObjectKind::MemoryDC)) {
        if (Object* bitmap = FindObject(Handle<HGDIOBJ>(memory->bitmap), ObjectKind::Bitmap))
            surface = &bitmap->surface;
    } else if (Object* windowDC = FindObject(dc, ObjectKind::WindowDC)) {
        if (Window* window = FindWindowId(windowDC->window)) surface = &window->pixels;
    }
    if (width) *width = surface ? surface->width : 0;
    if (height) *height = surface ? surface->height : 0;
    return surface ? surface->pixels : std::vector<uint32_t>();
}
