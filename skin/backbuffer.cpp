#include "skin/backbuffer.h"

#include <algorithm>

#include "skin/mainwindow.h"
#include "skin/skin.h"

namespace {

const int32_t glyphWidth = 5;
const int32_t glyphHeight = 16;
const int32_t glyphAdvance = 6;
const int32_t cellPitch = 6;
// Twice the longest ticker line; more copies than this between restores are only bounded.
const int maxInkCopies = 74;

// The glyph copies drawn since a restore, in order, and the rectangle they cover. The font strip
// never changes, so two inks with the same copies put the same pixels into the buffer.
struct Ink {
    GlyphCopy copies[maxInkCopies];
    int count = 0;
    bool overflowed = false;
    RECT area = {0, 0, 0, 0};
};

bool SameInk(const Ink& a, const Ink& b) {
    return !a.overflowed && !b.overflowed && a.count == b.count && std::equal(a.copies, a.copies + a.count, b.copies);
}

void AddInk(Ink& ink, const GlyphCopy& copy) {
    if (ink.count < maxInkCopies) {
        ink.copies[ink.count++] = copy;
    } else {
        ink.overflowed = true;
    }
    RECT glyph = {copy.destX, copy.destY, copy.destX + copy.width, copy.destY + copy.height};
    UnionRect(&ink.area, &ink.area, &glyph);
}

// The ink in the buffer now, the ink the window was last told about, and what a whole restore
// left to repaint. They belong to one back buffer: a new one starts from a whole restore.
Ink bufferInk;
Ink shownInk;
RECT pendingRepaint = {0, 0, 0, 0};
HDC trackedSurface = nullptr;

}  // namespace

HDC pristineSurface = nullptr;
HDC fontSurface = nullptr;
extern const char fontCharset[] = "abcdefghijklmnopqrstuvwxyz.,'\"-?!_:;()0123456789&";
extern const int fontCharsetLength = sizeof fontCharset - 1;

HDC LoadBitmapSurface(int id) {
    HBITMAP bitmap = LoadBitmapA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(id));
    HDC surface = CreateCompatibleDC(nullptr);
    SelectObject(surface, bitmap);
    return surface;
}

void RestoreBackBuffer() {
    HDC surface = mainSkin->Surface();
    RECT area = bufferInk.area;
    if (surface != trackedSurface) {
        trackedSurface = surface;
        area = {0, 0, mainSkin->Width(), mainSkin->Height()};
        UnionRect(&pendingRepaint, &pendingRepaint, &area);
        shownInk = Ink();
    }
    // Text is all that is ever drawn over the artwork, so its rectangle is all that differs.
    if (!IsRectEmpty(&area)) {
        BitBlt(surface, area.left, area.top, area.right - area.left, area.bottom - area.top, pristineSurface, area.left,
               area.top, SRCCOPY);
    }
    bufferInk = Ink();
    ShowWindow(mainWindow, SW_SHOW);
}

void PresentBackBuffer() {
    RECT changed = pendingRepaint;
    if (!SameInk(bufferInk, shownInk)) {
        RECT inks;
        UnionRect(&inks, &bufferInk.area, &shownInk.area);
        UnionRect(&changed, &changed, &inks);
    }
    shownInk = bufferInk;
    pendingRepaint = {0, 0, 0, 0};
    // No erase: the class's black background must not flash before the face is copied.
    if (!IsRectEmpty(&changed)) {
        InvalidateRect(mainWindow, &changed, FALSE);
    }
}

int GlyphCell(char c) {
    if (c >= 'A' && c <= 'Z') {
        c = static_cast<char>(c - 'A' + 'a');
    }
    // A plain walk over the 49 cells: a library search would also find the terminating NUL.
    for (int cell = 0; cell < fontCharsetLength; ++cell) {
        if (fontCharset[cell] == c) {
            return cell;
        }
    }
    return 0;
}

bool ClipGlyph(int32_t x, int32_t y, int cell, const RECT& clip, GlyphCopy& copy) {
    // 64-bit intermediates keep glyphs placed near the ends of the 32-bit range well defined.
    int64_t destX = std::max<int64_t>(clip.left, x);
    int64_t destY = std::max<int64_t>(clip.top, y);
    int64_t width = std::min<int64_t>(clip.right, int64_t{x} + glyphWidth) - destX;
    int64_t height = std::min<int64_t>(clip.bottom, int64_t{y} + glyphHeight) - destY;
    if (width <= 0 || height <= 0) {
        return false;
    }
    copy.destX = static_cast<int32_t>(destX);
    copy.destY = static_cast<int32_t>(destY);
    copy.width = static_cast<int32_t>(width);
    copy.height = static_cast<int32_t>(height);
    copy.sourceX = static_cast<int32_t>(cellPitch * cell + 1 + (destX - x));
    copy.sourceY = static_cast<int32_t>(1 + (destY - y));
    return true;
}

void DrawGlyph(int32_t x, int32_t y, char c, const RECT& clip) {
    if (c == ' ') {
        return;
    }
    GlyphCopy copy;
    if (!ClipGlyph(x, y, GlyphCell(c), clip, copy)) {
        return;
    }
    BitBlt(mainSkin->Surface(), copy.destX, copy.destY, copy.width, copy.height, fontSurface, copy.sourceX,
           copy.sourceY, SRCCOPY);
    AddInk(bufferInk, copy);
}

void DrawBitmapText(int32_t x, int32_t y, const char* text, const RECT& clip) {
    int32_t penX = x;
    int32_t penY = y;
    for (const char* p = text; *p != '\0'; ++p) {
        if (*p == '\n') {
            penX = x;
            penY += glyphHeight;
            continue;
        }
        DrawGlyph(penX, penY, *p, clip);
        penX += glyphAdvance;
    }
}
