// The back buffer (the skin's surface), the pristine artwork it is rebuilt from at every pass,
// and text drawn into it with the fixed-cell bitmap font.
#pragma once

#include <cstdint>

#include "platform/win32api.h"

extern HDC pristineSurface;
extern HDC fontSurface;
// The 49 characters of the font strip's cells 0 … 48, in cell order.
extern const char fontCharset[];
extern const int fontCharsetLength;

// One clipped glyph copy from the font strip into the back buffer.
struct GlyphCopy {
    int32_t destX;
    int32_t destY;
    int32_t width;
    int32_t height;
    int32_t sourceX;
    int32_t sourceY;
    bool operator==(const GlyphCopy&) const = default;
};

HDC LoadBitmapSurface(int id);
// Puts the pristine artwork back where text was drawn since the last restore (the whole buffer
// the first time) and shows the window; nothing is marked for repainting here.
void RestoreBackBuffer();
// Marks for repainting the rectangle whose pixels changed since the last call: the union of the
// text's old and new ink, nothing when the same glyphs stand in the same places.
void PresentBackBuffer();
// Cell of a character: A … Z fold to a … z; anything not in fontCharset takes cell 0.
int GlyphCell(char c);
// Cuts the 5 × 16 glyph of `cell` at (x, y) with clip; false when nothing is left to draw.
bool ClipGlyph(int32_t x, int32_t y, int cell, const RECT& clip, GlyphCopy& copy);
void DrawGlyph(int32_t x, int32_t y, char c, const RECT& clip);
void DrawBitmapText(int32_t x, int32_t y, const char* text, const RECT& clip);
