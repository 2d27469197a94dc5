// The artwork generator's steps: from the rendered illustration to the face bitmap, the window
// outline and the icon; from the glyph source to the font strip; and the preview picture.
#pragma once

#include <string>
#include <vector>

#include "tools/artgen/formats.h"
#include "tools/artgen/image.h"

namespace artgen {

const int artworkWidth = 442;
const int artworkHeight = 392;
// The outline never covers the bitmap's two rightmost columns.
const int outlineWidth = 440;

// Colour of the face outside the silhouette and under its half-covered edge pixels.
const uint32_t artworkBackground = 0x1c1a2a;

// A pixel belongs to the silhouette when its alpha is at least this.
const int silhouetteAlpha = 128;

// y-x banded rectangles of the pixels with alpha >= silhouetteAlpha in columns 0 .. width-1;
// consecutive rows with identical spans share one band.
Region ComputeOutline(const Image& image, int width);

// The RGBA picture composed over artworkBackground, as a 24-bit bitmap.
Bitmap FlattenArtwork(const Image& image);

// Icon pictures of each size from the square of the given side centred on (cx, cy) of image,
// kept inside the circle that fills the square and averaged down.
bool MakeIcons(const Image& image, int cx, int cy, int side, const std::vector<int>& sizes, std::vector<IconImage>& out,
               std::string& error);

// Font strip geometry.
const int fontCells = 64;
const int glyphWidth = 5;
const int glyphHeight = 16;
const int fontStripWidth = fontCells * (glyphWidth + 1) + 1;  // 385
const int fontStripHeight = glyphHeight + 2;                  // 18
// The characters of the glyph cells, in cell order.
extern const char fontCharset[];
const int fontGlyphs = 49;

// Palette indices of the strip.
const uint8_t fontPaper = 0;
const uint8_t fontInk = 1;
const uint8_t fontGrid = 2;

// One glyph: glyphHeight rows of glyphWidth values, true for ink.
struct Glyph {
    char character = 0;
    std::vector<bool> ink;
};

// Parses the glyph source: "glyph C" lines, each followed by 16 rows of 5 '#' (ink) or
// '.' (paper); '#' lines outside a glyph and blank lines are comments. The glyphs must come
// in fontCharset order (letters in either case).
bool ParseFont(const std::string& text, std::vector<Glyph>& out, std::string& error);
Bitmap BuildFontStrip(const std::vector<Glyph>& glyphs);

// The face as the window shows it: transparent outside the outline, with one text line
// drawn from the font strip at (x, y) as the program draws it.
Image ComposePreview(const Bitmap& face, const Region& outline, const Bitmap& font, const std::string& text, int x,
                     int y);

}  // namespace artgen
