// The resource formats the program embeds: BMP files (24-bit and 8-bit with a palette),
// Win32 RGNDATA blocks and icon files. Writers for the generator, readers for it and the tests.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace artgen {

// Pixels top row first, whatever the file's row order. For 24-bit files each entry is
// 0xRRGGBB; for 8-bit files it is the palette index and palette holds 0xRRGGBB entries.
struct Bitmap {
    int width = 0;
    int height = 0;
    int bitsPerPixel = 0;
    bool bottomUp = false;
    std::vector<uint32_t> pixels;
    std::vector<uint32_t> palette;

    uint32_t At(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }
    // The pixel's colour, through the palette for 8-bit bitmaps.
    uint32_t Rgb(int x, int y) const { return bitsPerPixel == 8 ? palette[At(x, y)] : At(x, y); }
};

// Bottom-up BMP with a 40-byte info header. bitsPerPixel 24 uses pixels as 0xRRGGBB;
// bitsPerPixel 8 writes the full 256-entry palette (missing entries black).
std::vector<uint8_t> EncodeBmp(const Bitmap& bitmap);
// Reads uncompressed 24-bit and 8-bit BMP files, either row order.
bool DecodeBmp(const std::vector<uint8_t>& file, Bitmap& out, std::string& error);

struct Rect {
    int32_t left = 0, top = 0, right = 0, bottom = 0;
    bool operator==(const Rect&) const = default;
};

struct Region {
    Rect bound;
    std::vector<Rect> rects;
};

const size_t regionHeaderSize = 32;

// RGNDATA as ExtCreateRegion takes it: header (dwSize 32, iType 1, nCount, nRgnSize,
// rcBound) followed by the rectangles, all little-endian.
std::vector<uint8_t> EncodeRegion(const Region& region);
// Checks the header fields and that the size matches the count; does not check banding.
bool DecodeRegion(const std::vector<uint8_t>& data, Region& out, std::string& error);
// Whether rects are in y-x banded order: sorted by top then left, rectangles of one band
// sharing top and bottom, bands not overlapping, no empty or overlapping rectangles.
bool IsBanded(const std::vector<Rect>& rects, std::string& error);
bool RegionContains(const Region& region, int x, int y);

// One picture of an icon file: RGBA pixels (Image layout, top row first).
struct IconImage {
    int size = 0;
    std::vector<uint8_t> rgba;
};

// An icon file whose pictures are 32-bit BMPs with an AND mask (opaque where alpha >= 128).
std::vector<uint8_t> EncodeIcon(const std::vector<IconImage>& images);
struct IconEntry {
    int width = 0, height = 0, bitCount = 0;
    uint32_t offset = 0, size = 0;
    int headerWidth = 0, headerHeight = 0, headerBitCount = 0;
};
bool DecodeIcon(const std::vector<uint8_t>& file, std::vector<IconEntry>& out, std::string& error);

}  // namespace artgen
