// GDI part of the stand-in: bitmaps from embedded BMPs, regions, stock brushes, memory and window
// drawing surfaces and the rectangle copy between them.
#include <algorithm>
#include <cstring>

#include "platform/win32/state.h"

namespace win32 {

namespace {

// Bounds both sides, so a decoded bitmap has at most 2^28 pixels and negating a top-down height
// cannot overflow.
const int maxBitmapSide = 16384;

// Assembles the value byte by byte, low byte first, so the data needs no alignment. The caller
// checks that four bytes are there.
uint32_t Read32(const unsigned char* p) {
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
           static_cast<uint32_t>(p[3]) << 24;
}

uint16_t Read16(const unsigned char* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }

uintptr_t NewObject(ObjectKind kind) {
    uintptr_t id = NewHandle();
    Object object;
    object.kind = kind;
    S().objects.emplace(id, std::move(object));
    return id;
}

// The 1 x 1 bitmap every new memory surface starts with; it cannot be deleted.
uintptr_t DefaultBitmap() {
    static uintptr_t id = 0;
    // The id outlives the object table's contents, so it is looked up again and the bitmap remade
    // if it is gone.
    if (!id || !FindObject(Handle<HGDIOBJ>(id), ObjectKind::Bitmap)) {
        id = NewObject(ObjectKind::Bitmap);
        Object& bitmap = S().objects.at(id);
        // Stock lets SelectObject put this bitmap into many surfaces at once without recording an
        // owner.
        bitmap.stock = true;
        bitmap.surface.width = 1;
        bitmap.surface.height = 1;
        bitmap.surface.pixels.assign(1, 0);
    }
    return id;
}

// The pixels a drawing surface writes to, and the part of them it may touch.
Surface* TargetOf(Object& dc, RECT* bounds) {
    // Stays null when the bitmap or window behind the surface no longer exists; `bounds` is set
    // only on success.
    Surface* surface = nullptr;
    if (dc.kind == ObjectKind::MemoryDC) {
        Object* bitmap = FindObject(Handle<HGDIOBJ>(dc.bitmap), ObjectKind::Bitmap);
        if (bitmap) surface = &bitmap->surface;
    } else if (dc.kind == ObjectKind::WindowDC) {
        Window* window = FindWindowId(dc.window);
        if (window) surface = &window->pixels;
    }
    if (!surface) return nullptr;
    *bounds = {0, 0, surface->width, surface->height};
    // The intersection may come out empty or even inverted. BitBlt relies on its own width and
    // height test to stop there.
    if (dc.clipped) {
        bounds->left = std::max(bounds->left, dc.clip.left);
        bounds->top = std::max(bounds->top, dc.clip.top);
        bounds->right = std::min(bounds->right, dc.clip.right);
        bounds->bottom = std::min(bounds->bottom, dc.clip.bottom);
    }
    return surface;
}

Object* FindDC(HDC dc) {
    Object* object = FindObject(dc, ObjectKind::MemoryDC);
    return object ? object : FindObject(dc, ObjectKind::WindowDC);
}

// Checks no bounds: the caller must already have cut the rectangle to both surfaces.
void CopyRows(Surface& target, const Surface& origin, int64_t dx, int64_t dy, int64_t sx, int64_t sy, int64_t w,
              int64_t h) {
    // Rows in an order that survives an overlapping copy within one surface.
    bool upward = &target == &origin && dy > sy;
    // Moving rows 0 to 2 down by one goes 2, 1, 0, so each row is read before it is overwritten.
    // Overlap within a row is left to memmove.
    for (int64_t i = 0; i < h; ++i) {
        int64_t row = upward ? h - 1 - i : i;
        uint32_t* d = &target.pixels[static_cast<size_t>((dy + row) * target.width + dx)];
        const uint32_t* s = &origin.pixels[static_cast<size_t>((sy + row) * origin.width + sx)];
        std::memmove(d, s, static_cast<size_t>(w) * sizeof(uint32_t));
    }
}

// Within a batch no copy reads a bitmap that one writes, so what a batch writes depends on its
// sources alone.
bool Batchable(const std::vector<PendingCopy>& batch, uintptr_t target, uintptr_t origin) {
    // Two copies to the same target may share a batch, because FlushCopies runs them in the order
    // they were added.
    return std::none_of(batch.begin(), batch.end(),
                        [&](const PendingCopy& c) { return c.target == origin || c.origin == target; });
}

}  // namespace

// Carries out the memory-to-memory copies that BitBlt has put off. It must run before anything
// reads, writes or deletes a bitmap that a pending copy names.
void FlushCopies() {
    State& s = S();
    // An empty flush leaves `lastCopies` alone, so the next real batch can still be compared with
    // it.
    if (s.pendingCopies.empty()) return;
    // The batch made last, again, over bitmaps no one has written since: every pixel it would
    // write already holds what it would write. A pass that redraws the same frame costs nothing.
    if (s.pendingCopies == s.lastCopies && s.bitmapWrites == s.writesAfterLastCopies) {
        s.pendingCopies.clear();
        return;
    }
    for (const PendingCopy& c : s.pendingCopies) {
        Object* target = FindObject(Handle<HGDIOBJ>(c.target), ObjectKind::Bitmap);
        Object* origin = FindObject(Handle<HGDIOBJ>(c.origin), ObjectKind::Bitmap);
        // A copy whose bitmap has gone is dropped; the rest of the batch still runs.
        if (!target || !origin) continue;
        CopyRows(target->surface, origin->surface, c.x, c.y, c.originX, c.originY, c.width, c.height);
        // Whatever writes bitmap pixels has to raise this count. Otherwise the test above would
        // take changed bitmaps for unchanged ones and skip a copy that is needed.
        ++s.bitmapWrites;
    }
    // Swapping keeps the batch for the next comparison and reuses the older vector's storage for
    // new copies.
    s.lastCopies.swap(s.pendingCopies);
    s.pendingCopies.clear();
    s.writesAfterLastCopies = s.bitmapWrites;
}

// Also returns null when the handle exists but names another kind of object, so callers can use it
// as a type check.
Object* FindObject(const void* handle, ObjectKind kind) {
    auto it = S().objects.find(Id(handle));
    if (it == S().objects.end() || it->second.kind != kind) return nullptr;
    return &it->second;
}

// Accepts a whole BMP file or a bare DIB without the 14-byte file header. The result has its top
// row first and pixels as 0x00RRGGBB. `out` is written only after every check has passed, so a
// failure leaves it as it was.
bool DecodeBmp(const unsigned char* data, size_t size, Surface* out) {
    if (!data) return false;
    size_t dibOffset = 0;
    bool fileHeader = size >= 2 && data[0] == 'B' && data[1] == 'M';
    if (fileHeader) {
        if (size < 14) return false;
        dibOffset = 14;
    }
    if (size - dibOffset < 40) return false;
    const unsigned char* dib = data + dibOffset;
    uint32_t headerSize = Read32(dib);
    // Longer headers than the basic 40 bytes are accepted; their extra fields are skipped, and the
    // palette is looked for after them.
    if (headerSize < 40 || headerSize > size - dibOffset) return false;
    int32_t width = static_cast<int32_t>(Read32(dib + 4));
    int32_t height = static_cast<int32_t>(Read32(dib + 8));
    uint16_t bitsPerPixel = Read16(dib + 14);
    uint32_t compression = Read32(dib + 16);
    uint32_t colorsUsed = Read32(dib + 32);
    // A negative height is valid and marks rows stored from the top down; a negative width is not.
    if (width <= 0 || width > maxBitmapSide || height == 0 || height < -maxBitmapSide || height > maxBitmapSide) {
        return false;
    }
    if (compression != 0) return false;
    if (bitsPerPixel != 1 && bitsPerPixel != 4 && bitsPerPixel != 8 && bitsPerPixel != 24 && bitsPerPixel != 32) {
        return false;
    }
    bool topDown = height < 0;
    int rows = topDown ? -height : height;

    uint64_t paletteCount = 0;
    if (bitsPerPixel <= 8) {
        uint64_t full = 1ull << bitsPerPixel;
        // A count of 0 means the full palette for the depth. A larger count than the depth allows
        // is refused, which also keeps it within the 256 entries below.
        paletteCount = colorsUsed ? colorsUsed : full;
        if (paletteCount > full) return false;
    }
    uint64_t paletteOffset = dibOffset + headerSize;
    if (paletteOffset + paletteCount * 4 > size) return false;
    // Rows are padded to four bytes: 5 pixels of 24 bits are 120 bits, which take 16 bytes.
    uint64_t rowBytes = (static_cast<uint64_t>(width) * bitsPerPixel + 31) / 32 * 4;
    // A file states where its pixels start, counted from the file's first byte; in a bare DIB they
    // follow the palette directly.
    uint64_t pixelOffset = fileHeader ? Read32(data + 10) : paletteOffset + paletteCount * 4;
    // The offset is tested first so that the subtraction cannot wrap.
    if (pixelOffset > size || rowBytes * rows > size - pixelOffset) return false;

    uint32_t palette[256] = {};
    for (uint64_t i = 0; i < paletteCount; ++i) {
        const unsigned char* q = data + paletteOffset + i * 4;
        // Palette entries are stored as blue, green, red and an unused byte.
        palette[i] = static_cast<uint32_t>(q[2]) << 16 | static_cast<uint32_t>(q[1]) << 8 | q[0];
    }
    out->width = width;
    out->height = rows;
    out->pixels.assign(static_cast<size_t>(width) * rows, 0);
    for (int row = 0; row < rows; ++row) {
        // Bottom-up data is flipped here: with 3 rows, output row 0 comes from stored row 2.
        const unsigned char* src = data + pixelOffset + rowBytes * (topDown ? row : rows - 1 - row);
        uint32_t* dst = &out->pixels[static_cast<size_t>(row) * width];
        for (int x = 0; x < width; ++x) {
            switch (bitsPerPixel) {
                case 32:
                case 24: {
                    // The fourth byte of a 32-bit pixel is dropped, so no alpha is kept.
                    const unsigned char* q = src + static_cast<size_t>(x) * (bitsPerPixel / 8);
                    dst[x] = static_cast<uint32_t>(q[2]) << 16 | static_cast<uint32_t>(q[1]) << 8 | q[0];
                    break;
                }
                default: {
                    // Indexed: pixels packed from the high bits of each byte.
                    size_t bit = static_cast<size_t>(x) * bitsPerPixel;
                    // For 4-bit pixels, x = 3 starts at bit 12: byte 1 with a shift of 0, the low
                    // half of that byte.
                    unsigned shift = 8 - bitsPerPixel - static_cast<unsigned>(bit % 8);
                    unsigned index = (src[bit / 8] >> shift) & ((1u << bitsPerPixel) - 1);
                    // A short palette can leave indexes without an entry; these become black.
                    dst[x] = index < paletteCount ? palette[index] : 0;
                    break;
                }
            }
        }
    }
    return true;
}

// Takes the rectangles as they are; both region calls below drop empty ones first. An empty list
// makes a valid region that contains no point.
uintptr_t NewRegionObject(std::vector<RECT> rects) {
    uintptr_t id = NewObject(ObjectKind::Region);
    S().objects.at(id).rects = std::move(rects);
    return id;
}

// Left and top edges belong to a rectangle, right and bottom edges do not, so two that touch share
// no point.
bool RegionContains(const Object& region, int x, int y) {
    for (const RECT& r : region.rects) {
        if (x >= r.left && x < r.right && y >= r.top && y < r.bottom) return true;
    }
    return false;
}

// Skips the checks DeleteObject makes, including the one that refuses a region owned by a window.
void DeleteObjectNow(uintptr_t id) { S().objects.erase(id); }

// Paints directly, without the Damage call or the bitmap write count that BitBlt takes care of, so
// the caller has to account for the change.
void FillRect(Surface& surface, const RECT& area, uint32_t color) {
    int left = std::max<LONG>(0, area.left), top = std::max<LONG>(0, area.top);
    int right = std::min<LONG>(surface.width, area.right), bottom = std::min<LONG>(surface.height, area.bottom);
    for (int y = top; y < bottom; ++y) {
        std::fill(surface.pixels.begin() + static_cast<ptrdiff_t>(y) * surface.width + left,
                  surface.pixels.begin() + static_cast<ptrdiff_t>(y) * surface.width + right, color);
    }
}

// The same id gives the same handle for as long as the object table holds the cursor; after that a
// new one is made.
uintptr_t SystemCursor(int id) {
    static std::map<int, uintptr_t> cursors;
    auto it = cursors.find(id);
    if (it != cursors.end() && FindObject(Handle<HGDIOBJ>(it->second), ObjectKind::Cursor)) return it->second;
    uintptr_t handle = NewObject(ObjectKind::Cursor);
    Object& cursor = S().objects.at(handle);
    cursor.stock = true;
    cursor.systemId = id;
    cursors[id] = handle;
    return handle;
}

}  // namespace win32

using namespace win32;

HBITMAP LoadBitmapA(HINSTANCE instance, LPCSTR name) {
    if (Failing("LoadBitmapA")) return nullptr;
    // Bitmaps live in the program's module; system bitmaps (no module) are not provided.
    if (!instance || instance != GetModuleHandleA(nullptr) || !name || !IS_INTRESOURCE(name)) return nullptr;
    const Win32EmbeddedResource* item = FindEmbedded(2, LOWORD(name));
    if (!item) return nullptr;
    // Each call decodes afresh, so loading the same name twice gives two independent bitmaps, each
    // to be deleted on its own.
    Surface surface;
    if (!DecodeBmp(item->data, item->size, &surface)) return nullptr;
    uintptr_t id = NewHandle();
    Object bitmap;
    bitmap.kind = ObjectKind::Bitmap;
    bitmap.surface = std::move(surface);
    S().objects.emplace(id, std::move(bitmap));
    return Handle<HBITMAP>(id);
}

int GetObjectA(HANDLE object, int bufferSize, LPVOID buffer) {
    Object* bitmap = FindObject(object, ObjectKind::Bitmap);
    if (!bitmap) return 0;
    // Without a buffer the call only reports the size needed; a buffer that is too small gives 0
    // and is left untouched.
    if (!buffer) return sizeof(BITMAP);
    if (bufferSize < static_cast<int>(sizeof(BITMAP))) return 0;
    // A device-compatible bitmap of a 32-bit screen, as LoadBitmapA makes on Windows.
    BITMAP description;
    description.bmType = 0;
    description.bmWidth = bitmap->surface.width;
    description.bmHeight = bitmap->surface.height;
    // Four bytes per pixel whatever the depth of the embedded image, because DecodeBmp has already
    // widened it.
    description.bmWidthBytes = bitmap->surface.width * 4;
    description.bmPlanes = 1;
    description.bmBitsPixel = 32;
    description.bmBits = nullptr;
    std::memcpy(buffer, &description, sizeof description);
    return sizeof(BITMAP);
}

HRGN ExtCreateRegion(const XFORM* transform, DWORD size, const RGNDATA* data) {
    if (Failing("ExtCreateRegion")) return nullptr;
    // Transforms are not supported; the program passes none.
    if (transform || !data || size < sizeof(RGNDATAHEADER)) return nullptr;
    // Header and rectangles are copied out, so the caller's data needs no particular alignment.
    RGNDATAHEADER header;
    std::memcpy(&header, data, sizeof header);
    if (header.dwSize < sizeof(RGNDATAHEADER) || header.iType != RDH_RECTANGLES) return nullptr;
    // Dividing the space that is left, instead of multiplying the count, keeps a huge nCount from
    // wrapping past the test.
    if (header.nCount > (size - sizeof(RGNDATAHEADER)) / sizeof(RECT)) return nullptr;
    std::vector<RECT> rects;
    rects.reserve(header.nCount);
    const unsigned char* bytes = reinterpret_cast<const unsigned char*>(data) + sizeof(RGNDATAHEADER);
    for (DWORD i = 0; i < header.nCount; ++i) {
        RECT r;
        std::memcpy(&r, bytes + i * sizeof(RECT), sizeof r);
        // Empty and inverted rectangles are dropped, so the region may hold fewer than nCount.
        if (r.left < r.right && r.top < r.bottom) rects.push_back(r);
    }
    return Handle<HRGN>(NewRegionObject(std::move(rects)));
}

HRGN CreateRectRgn(int left, int top, int right, int bottom) {
    // Corners given in the wrong order are swapped, unlike in ExtCreateRegion, which drops such a
    // rectangle. Equal edges give an empty region.
    if (left > right) std::swap(left, right);
    if (top > bottom) std::swap(top, bottom);
    std::vector<RECT> rects;
    if (left < right && top < bottom) rects.push_back({left, top, right, bottom});
    return Handle<HRGN>(NewRegionObject(std::move(rects)));
}

BOOL DeleteObject(HGDIOBJ handle) {
    // Pending copies name bitmaps by id and are dropped once an id is gone, so a copy from this
    // bitmap must be made while it still exists.
    FlushCopies();
    auto it = S().objects.find(Id(handle));
    if (it == S().objects.end()) return FALSE;
    Object& object = it->second;
    switch (object.kind) {
        case ObjectKind::Bitmap:
            // Reports success but keeps the object, since others may still be using the shared
            // one.
            if (object.stock) return TRUE;
            if (object.selectedInto) return FALSE;  // still in a drawing surface
            break;
        case ObjectKind::Region:
            if (object.ownerWindow) return FALSE;  // belongs to its window now
            break;
        case ObjectKind::Brush:
            if (object.stock) return TRUE;
            break;
        default: return FALSE;  // drawing surfaces go through DeleteDC / ReleaseDC
    }
    S().objects.erase(it);
    return TRUE;
}

// Brushes are made on first request and then shared, and made again if the object table no longer
// holds them.
HGDIOBJ GetStockObject(int index) {
    static const uint32_t colors[] = {0xFFFFFF, 0xC0C0C0, 0x808080, 0x404040, 0x000000, 0};
    static uintptr_t brushes[6] = {};
    if (index < 0 || index > NULL_BRUSH) return nullptr;
    if (!brushes[index] || !FindObject(Handle<HGDIOBJ>(brushes[index]), ObjectKind::Brush)) {
        uintptr_t id = NewHandle();
        Object brush;
        brush.kind = ObjectKind::Brush;
        brush.stock = true;
        brush.color = colors[index];
        // The flag is what tells this brush from the black one, as both have color 0.
        brush.hollow = index == NULL_BRUSH;
        S().objects.emplace(id, std::move(brush));
        brushes[index] = id;
    }
    return Handle<HGDIOBJ>(brushes[index]);
}

// The reference is only checked to be a live surface; nothing is taken from it. Until a bitmap is
// selected, drawing reaches the shared 1 x 1 bitmap.
HDC CreateCompatibleDC(HDC reference) {
    if (Failing("CreateCompatibleDC")) return nullptr;
    if (reference && !FindDC(reference)) return nullptr;
    uintptr_t bitmap = DefaultBitmap();
    uintptr_t id = NewHandle();
    Object dc;
    dc.kind = ObjectKind::MemoryDC;
    dc.bitmap = bitmap;
    S().objects.emplace(id, std::move(dc));
    return Handle<HDC>(id);
}

HGDIOBJ SelectObject(HDC dcHandle, HGDIOBJ objectHandle) {
    Object* dc = FindObject(dcHandle, ObjectKind::MemoryDC);
    Object* bitmap = FindObject(objectHandle, ObjectKind::Bitmap);
    // Only bitmaps are selected by the program, and only into memory surfaces.
    if (!dc || !bitmap) return nullptr;
    uintptr_t dcId = Id(dcHandle), bitmapId = Id(objectHandle);
    // Selecting the current bitmap again succeeds here; the next test would refuse it, because it
    // is already marked as selected.
    if (dc->bitmap == bitmapId) return objectHandle;
    // A bitmap can be in one surface at a time.
    if (!bitmap->stock && bitmap->selectedInto) return nullptr;
    uintptr_t previous = dc->bitmap;
    // Frees the old bitmap for deletion or for another surface. The caller gets it back as the
    // result, and selecting that result again later releases the new bitmap in the same way.
    if (Object* old = FindObject(Handle<HGDIOBJ>(previous), ObjectKind::Bitmap)) old->selectedInto = 0;
    if (!bitmap->stock) bitmap->selectedInto = dcId;
    dc->bitmap = bitmapId;
    return Handle<HGDIOBJ>(previous);
}

// The bitmap inside is released, not deleted. Pending copies need no flush here, because they
// refer to bitmaps and not to surfaces.
BOOL DeleteDC(HDC dcHandle) {
    Object* dc = FindObject(dcHandle, ObjectKind::MemoryDC);
    if (!dc) return FALSE;
    if (Object* bitmap = FindObject(Handle<HGDIOBJ>(dc->bitmap), ObjectKind::Bitmap)) bitmap->selectedInto = 0;
    S().objects.erase(Id(dcHandle));
    return TRUE;
}

BOOL BitBlt(HDC destinationHandle, int x, int y, int width, int height, HDC sourceHandle, int sourceX, int sourceY,
            DWORD rop) {
    if (rop != SRCCOPY) return FALSE;
    Object* destination = FindDC(destinationHandle);
    Object* source = FindDC(sourceHandle);
    if (!destination || !source) return FALSE;
    RECT to, from;
    Surface* target = TargetOf(*destination, &to);
    Surface* origin = TargetOf(*source, &from);
    if (!target || !origin) return FALSE;
    // Nothing to draw counts as success, as it does when the cut below leaves nothing.
    if (width <= 0 || height <= 0) return TRUE;

    // Cut the rectangle to what lies inside both surfaces, moving both corners alike.
    int64_t dx = x, dy = y, sx = sourceX, sy = sourceY, w = width, h = height;
    // With x = -3, sourceX = 0 and a width of 10, the cut is 3: the copy starts at 0, reads from 3
    // and is 7 wide. The 64-bit values keep these sums from overflowing.
    int64_t cut = std::max<int64_t>({0, to.left - dx, from.left - sx});
    dx += cut, sx += cut, w -= cut;
    cut = std::max<int64_t>({0, to.top - dy, from.top - sy});
    dy += cut, sy += cut, h -= cut;
    // The right and bottom ends are then limited by whichever surface ends first.
    w = std::min<int64_t>({w, to.right - dx, from.right - sx});
    h = std::min<int64_t>({h, to.bottom - dy, from.bottom - sy});
    if (w <= 0 || h <= 0) return TRUE;

    // Only copies between two different bitmaps are put off. One within a single bitmap, or one
    // that involves a window, is made at once.
    if (destination->kind == ObjectKind::MemoryDC && source->kind == ObjectKind::MemoryDC &&
        destination->bitmap != source->bitmap) {
        std::vector<PendingCopy>& batch = S().pendingCopies;
        // The flush empties the same vector in place, so `batch` stays valid for the copy added
        // next.
        if (!Batchable(batch, destination->bitmap, source->bitmap)) FlushCopies();
        // Records bitmap ids and the rectangle already cut, so later changes to either surface's
        // selection or clip do not alter this copy.
        batch.push_back({destination->bitmap, source->bitmap, dx, dy, sx, sy, w, h});
        return TRUE;
    }
    // The source may still have copies waiting to be written into it, so they go first; otherwise
    // a window would show the bitmap's old contents.
    FlushCopies();
    CopyRows(*target, *origin, dx, dy, sx, sy, w, h);
    // Counted so that FlushCopies does not skip a repeated batch over pixels changed here.
    if (destination->kind == ObjectKind::MemoryDC) ++S().bitmapWrites;
    if (destination->kind == ObjectKind::WindowDC) {
        if (Window* window = FindWindowId(destination->window)) {
            Damage(*window, {static_cast<LONG>(dx), static_cast<LONG>(dy), static_cast<LONG>(dx + w),
                             static_cast<LONG>(dy + h)});
        }
    }
    return TRUE;
}

// Each call makes a new surface, to be given back through ReleaseDC. It holds the window's id and
// not its pixels, so once the window is gone TargetOf finds nothing and BitBlt fails.
HDC GetDC(HWND windowHandle) {
    Window* window = FindWindow(windowHandle);
    if (!window) return nullptr;
    uintptr_t id = NewHandle();
    Object dc;
    dc.kind = ObjectKind::WindowDC;
    dc.window = window->id;
    S().objects.emplace(id, std::move(dc));
    return Handle<HDC>(id);
}

// Nothing needs flushing: BitBlt writes to a window's pixels at once. A memory surface is refused
// with 0 and has to go through DeleteDC.
int ReleaseDC(HWND, HDC dcHandle) {
    Object* dc = FindObject(dcHandle, ObjectKind::WindowDC);
    if (!dc) return 0;
    S().objects.erase(Id(dcHandle));
    return 1;
}
