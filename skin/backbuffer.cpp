#include "skin/backbuffer.h"

#include <algorithm>

#include "skin/mainwindow.h"
#include "skin/skin.h"

namespace {

const int32_t glyphWidth = 5;
const int32_t glyphHeight = 16;
const int32_t glyphAdvance = 6;
const int32_t cellPitch = 6;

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
    BitBlt(mainSkin->Surface(), 0, 0, mainSkin->Width(), mainSkin->Height(), pristineSurface, 0, 0, SRCCOPY);
    // No erase: the class's black background must not flash before the face is copied.
    InvalidateRect(mainWindow, nullptr, FALSE);
    ShowWindow(mainWindow, SW_SHOW);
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
