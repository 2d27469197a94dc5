// Internal state of the Win32 stand-in, shared by its parts (kernel, GDI, user, the headless
// driver and the SDL2 backend). Nothing outside platform/win32/ includes this.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/win32/backend.h"
#include "platform/win32/win32.h"

namespace win32 {

// Pixels are 0x00RRGGBB, row by row from the top.
struct Surface {
    int width = 0;
    int height = 0;
    std::vector<uint32_t> pixels;
};

enum class ObjectKind { Bitmap, Region, Brush, MemoryDC, WindowDC, Cursor, Icon };

struct Object {
    ObjectKind kind;
    bool stock = false;
    // Bitmap
    Surface surface;
    uintptr_t selectedInto = 0;
    // Region: rectangles in region coordinates, each non-empty.
    std::vector<RECT> rects;
    uintptr_t ownerWindow = 0;
    // Brush
    uint32_t color = 0;
    bool hollow = false;
    // MemoryDC: the selected bitmap. WindowDC: its window and, for a paint DC, the clip.
    uintptr_t bitmap = 0;
    uintptr_t window = 0;
    bool clipped = false;
    RECT clip = {0, 0, 0, 0};
    // Cursor / Icon: the system id (IDC_* / IDI_*) or the resource id.
    int systemId = 0;
};

struct WindowClass {
    std::string name;
    UINT style = 0;
    WNDPROC proc = nullptr;
    HICON icon = nullptr;
    HCURSOR cursor = nullptr;
    HBRUSH background = nullptr;
};

struct Window {
    uintptr_t id = 0;
    std::string className;
    std::string caption;
    std::vector<std::string> captionHistory;
    DWORD style = 0;
    DWORD exStyle = 0;
    LONG_PTR userData = 0;
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    bool visible = false;
    bool destroying = false;
    WNDPROC proc = nullptr;
    std::map<std::string, HANDLE> props;
    uintptr_t region = 0;
    Surface pixels;
    RECT damaged = {0, 0, 0, 0};  // pixels drawn since the last present; empty when none
    RECT update = {0, 0, 0, 0};   // empty when nothing is to be painted
    bool updateErase = false;
    int paintCount = 0;
    void* backend = nullptr;  // the SDL2 backend's window record
};

// A copy between two memory bitmaps, cut to both, not made yet.
struct PendingCopy {
    uintptr_t target = 0;
    uintptr_t origin = 0;
    int64_t x = 0, y = 0, originX = 0, originY = 0, width = 0, height = 0;
    bool operator==(const PendingCopy&) const = default;
};

struct QueuedMessage {
    MSG msg;
    bool scriptedPress = false;  // the press the pointer script waits behind
};

struct State {
    BackendOps backend = DefaultBackend();
    bool backendChosen = false;
    bool virtualTime = false;  // the test driver's clock
    DWORD now = 0;

    uintptr_t nextHandle = 0x10000;
    std::map<uintptr_t, Object> objects;
    std::map<uintptr_t, std::unique_ptr<Window>> windows;
    std::vector<uintptr_t> zOrder;               // bottom first
    std::map<std::string, WindowClass> classes;  // keyed by lower-case name
    uintptr_t activeWindow = 0;

    std::deque<QueuedMessage> queue;
    bool quitPending = false;  // WM_QUIT still to be retrieved
    bool quitPosted = false;   // posted since the last reset
    int quitCode = 0;
    ATOM nextAtom = 0xC000;

    int screenWidth = 1024;
    int screenHeight = 768;
    POINT pointer = {0, 0};
    bool buttonDown = false;
    POINT pressPoint = {0, 0};  // screen position of the last press, where a move loop starts
    uintptr_t cursor = 0;
    int moveLoops = 0;

    // Copies between memory bitmaps are batched, as GDI does, until something looks at pixels or
    // the thread sleeps; the batch made last, and the count of bitmap writes when it was made.
    std::vector<PendingCopy> pendingCopies;
    std::vector<PendingCopy> lastCopies;
    uint64_t bitmapWrites = 0;
    uint64_t writesAfterLastCopies = 0;
};

State& S();

// Handles are numbers from one counter, never reused; a handle is valid while its table holds it.
uintptr_t NewHandle();
Window* FindWindow(HWND window);
Window* FindWindowId(uintptr_t id);
Object* FindObject(const void* handle, ObjectKind kind);
inline uintptr_t Id(const void* handle) { return reinterpret_cast<uintptr_t>(handle); }
template <typename H>
inline H Handle(uintptr_t id) {
    return reinterpret_cast<H>(id);
}

// Choose the backend if not done yet.
void EnsureBackend();
bool Failing(const char* function);

// The embedded item of an integer type with the given id, or null.
const Win32EmbeddedResource* FindEmbedded(unsigned typeId, unsigned id);
// Decodes a BMP file (or a bare DIB as resource compilers store it) into a surface.
bool DecodeBmp(const unsigned char* data, size_t size, Surface* out);

// GDI pieces the window code uses.
uintptr_t NewRegionObject(std::vector<RECT> rects);
bool RegionContains(const Object& region, int x, int y);
void DeleteObjectNow(uintptr_t id);
void FillRect(Surface& surface, const RECT& area, uint32_t color);
uintptr_t SystemCursor(int id);
// Makes the batched copies, before anything reads or changes bitmap pixels otherwise.
void FlushCopies();

// Window-system pieces the driver and the backends use.
void PostInput(HWND window, UINT message, WPARAM wParam, LPARAM lParam, bool scriptedPress = false);
void SetActive(uintptr_t window, int how);
uintptr_t WindowAt(int x, int y);
void MoveWindowTo(Window& window, int x, int y);
void ApplyPointerScript();
// Sends WM_PAINT to every window that has something to update (inside modal loops).
void ServePaints();
// Pixels of the window were drawn over: they go to the screen at the next present.
void Damage(Window& window, const RECT& area);

}  // namespace win32
