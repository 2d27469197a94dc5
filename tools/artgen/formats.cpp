#include "tools/artgen/formats.h"

#include <algorithm>

namespace artgen {

namespace {

void Put16(std::vector<uint8_t>& out, uint32_t v) {
    out.push_back(uint8_t(v));
    out.push_back(uint8_t(v >> 8));
}

void Put32(std::vector<uint8_t>& out, uint32_t v) {
    Put16(out, v & 0xffff);
    Put16(out, v >> 16);
}

void PutRect(std::vector<uint8_t>& out, const Rect& r) {
    Put32(out, uint32_t(r.left));
    Put32(out, uint32_t(r.top));
    Put32(out, uint32_t(r.right));
    Put32(out, uint32_t(r.bottom));
}

uint32_t Get16(const uint8_t* p) { return uint32_t(p[0]) | (uint32_t(p[1]) << 8); }
uint32_t Get32(const uint8_t* p) { return Get16(p) | (Get16(p + 2) << 16); }

const size_t bmpFileHeaderSize = 14;
const size_t bmpInfoHeaderSize = 40;
const int maxBmpSide = 16384;

size_t RowStride(int width, int bitsPerPixel) { return (size_t(width) * bitsPerPixel / 8 + 3) & ~size_t(3); }

void PutInfoHeader(std::vector<uint8_t>& out, int width, int height, int bitsPerPixel, uint32_t imageSize) {
    Put32(out, bmpInfoHeaderSize);
    Put32(out, uint32_t(width));
    Put32(out, uint32_t(height));
    Put16(out, 1);
    Put16(out, uint32_t(bitsPerPixel));
    Put32(out, 0);  // no compression
    Put32(out, imageSize);
    Put32(out, 2835);  // 72 dots per inch
    Put32(out, 2835);
    Put32(out, 0);
    Put32(out, 0);
}

}  // namespace

std::vector<uint8_t> EncodeBmp(const Bitmap& bitmap) {
    size_t stride = RowStride(bitmap.width, bitmap.bitsPerPixel);
    size_t paletteBytes = bitmap.bitsPerPixel == 8 ? 256 * 4 : 0;
    size_t offset = bmpFileHeaderSize + bmpInfoHeaderSize + paletteBytes;
    size_t imageSize = stride * bitmap.height;

    std::vector<uint8_t> out;
    out.reserve(offset + imageSize);
    out.push_back('B');
    out.push_back('M');
    Put32(out, uint32_t(offset + imageSize));
    Put32(out, 0);
    Put32(out, uint32_t(offset));
    PutInfoHeader(out, bitmap.width, bitmap.height, bitmap.bitsPerPixel, uint32_t(imageSize));
    for (size_t i = 0; i < paletteBytes / 4; i++) {
        uint32_t c = i < bitmap.palette.size() ? bitmap.palette[i] : 0;
        out.push_back(uint8_t(c));
        out.push_back(uint8_t(c >> 8));
        out.push_back(uint8_t(c >> 16));
        out.push_back(0);
    }
    for (int y = bitmap.height - 1; y >= 0; y--) {
        size_t rowStart = out.size();
        for (int x = 0; x < bitmap.width; x++) {
            uint32_t p = bitmap.At(x, y);
            if (bitmap.bitsPerPixel == 8) {
                out.push_back(uint8_t(p));
            } else {
                out.push_back(uint8_t(p));
                out.push_back(uint8_t(p >> 8));
                out.push_back(uint8_t(p >> 16));
            }
        }
        out.resize(rowStart + stride, 0);
    }
    return out;
}

bool DecodeBmp(const std::vector<uint8_t>& file, Bitmap& out, std::string& error) {
    if (file.size() < bmpFileHeaderSize + bmpInfoHeaderSize || file[0] != 'B' || file[1] != 'M') {
        error = "not a BMP file";
        return false;
    }
    const uint8_t* info = &file[bmpFileHeaderSize];
    uint32_t offset = Get32(&file[10]);
    uint32_t headerSize = Get32(info);
    int32_t width = int32_t(Get32(info + 4));
    int32_t height = int32_t(Get32(info + 8));
    uint32_t planes = Get16(info + 12), bpp = Get16(info + 14), compression = Get32(info + 16);
    uint32_t coloursUsed = Get32(info + 32);
    if (headerSize < bmpInfoHeaderSize || headerSize > file.size() - bmpFileHeaderSize) {
        error = "BMP info header is not a 40-byte header or larger";
        return false;
    }
    if (planes != 1 || (bpp != 8 && bpp != 24) || compression != 0) {
        error = "unsupported BMP kind (need uncompressed 8 or 24 bits per pixel)";
        return false;
    }
    bool bottomUp = height > 0;
    int64_t absHeight = bottomUp ? int64_t(height) : -int64_t(height);
    if (width <= 0 || width > maxBmpSide || absHeight <= 0 || absHeight > maxBmpSide) {
        error = "BMP picture size out of range";
        return false;
    }
    out = Bitmap();
    out.width = width;
    out.height = int(absHeight);
    out.bitsPerPixel = int(bpp);
    out.bottomUp = bottomUp;
    size_t paletteStart = bmpFileHeaderSize + headerSize;
    if (bpp == 8) {
        size_t entries = coloursUsed == 0 ? 256 : coloursUsed;
        if (entries > 256 || paletteStart + entries * 4 > file.size()) {
            error = "BMP palette is missing or too large";
            return false;
        }
        for (size_t i = 0; i < entries; i++) {
            const uint8_t* q = &file[paletteStart + i * 4];
            out.palette.push_back(uint32_t(q[0]) | (uint32_t(q[1]) << 8) | (uint32_t(q[2]) << 16));
        }
    }
    size_t stride = RowStride(width, int(bpp));
    if (offset < paletteStart || offset > file.size() || file.size() - offset < stride * size_t(absHeight)) {
        error = "BMP pixel data is missing or cut short";
        return false;
    }
    out.pixels.resize(size_t(width) * out.height);
    for (int row = 0; row < out.height; row++) {
        int y = bottomUp ? out.height - 1 - row : row;
        const uint8_t* src = &file[offset + size_t(row) * stride];
        for (int x = 0; x < width; x++) {
            uint32_t p;
            if (bpp == 8) {
                p = src[x];
                if (p >= out.palette.size()) {
                    error = "BMP pixel refers past the palette";
                    return false;
                }
            } else {
                p = uint32_t(src[x * 3]) | (uint32_t(src[x * 3 + 1]) << 8) | (uint32_t(src[x * 3 + 2]) << 16);
            }
            out.pixels[size_t(y) * width + x] = p;
        }
    }
    return true;
}

std::vector<uint8_t> EncodeRegion(const Region& region) {
    std::vector<uint8_t> out;
    out.reserve(regionHeaderSize + 16 * region.rects.size());
    Put32(out, uint32_t(regionHeaderSize));
    Put32(out, 1);  // RDH_RECTANGLES
    Put32(out, uint32_t(region.rects.size()));
    Put32(out, uint32_t(16 * region.rects.size()));
    PutRect(out, region.bound);
    for (const Rect& r : region.rects) PutRect(out, r);
    return out;
}

bool DecodeRegion(const std::vector<uint8_t>& data, Region& out, std::string& error) {
    if (data.size() < regionHeaderSize) {
        error = "region block shorter than its header";
        return false;
    }
    uint32_t headerSize = Get32(&data[0]), type = Get32(&data[4]);
    uint32_t count = Get32(&data[8]), rgnSize = Get32(&data[12]);
    if (headerSize != regionHeaderSize || type != 1) {
        error = "region header is not a 32-byte rectangle header";
        return false;
    }
    if (count > (data.size() - regionHeaderSize) / 16 || data.size() != regionHeaderSize + 16 * size_t(count)) {
        error = "region size does not match its rectangle count";
        return false;
    }
    if (rgnSize != 16 * count) {
        error = "region buffer size field does not match its rectangle count";
        return false;
    }
    auto rectAt = [&](size_t pos) {
        Rect r;
        r.left = int32_t(Get32(&data[pos]));
        r.top = int32_t(Get32(&data[pos + 4]));
        r.right = int32_t(Get32(&data[pos + 8]));
        r.bottom = int32_t(Get32(&data[pos + 12]));
        return r;
    };
    out.bound = rectAt(16);
    out.rects.clear();
    for (uint32_t i = 0; i < count; i++) out.rects.push_back(rectAt(regionHeaderSize + 16 * size_t(i)));
    return true;
}

bool IsBanded(const std::vector<Rect>& rects, std::string& error) {
    for (size_t i = 0; i < rects.size(); i++) {
        const Rect& r = rects[i];
        if (r.left >= r.right || r.top >= r.bottom) {
            error = "rectangle " + std::to_string(i) + " is empty";
            return false;
        }
        if (i == 0) continue;
        const Rect& p = rects[i - 1];
        if (r.top == p.top) {
            if (r.bottom != p.bottom) {
                error = "rectangle " + std::to_string(i) + " shares its band's top but not its bottom";
                return false;
            }
            if (r.left < p.right) {
                error = "rectangle " + std::to_string(i) + " overlaps or precedes the one before it";
                return false;
            }
        } else if (r.top < p.bottom) {
            error = "rectangle " + std::to_string(i) + " starts a band that overlaps the band before it";
            return false;
        }
    }
    return true;
}

bool RegionContains(const Region& region, int x, int y) {
    for (const Rect& r : region.rects)
        if (x >= r.left && x < r.right && y >= r.top && y < r.bottom) return true;
    return false;
}

std::vector<uint8_t> EncodeIcon(const std::vector<IconImage>& images) {
    const size_t dirSize = 6, entrySize = 16;
    std::vector<std::vector<uint8_t>> bodies;
    for (const IconImage& image : images) {
        int n = image.size;
        size_t maskStride = RowStride(n, 1);
        std::vector<uint8_t> body;
        // The height counts the colour picture and the mask below it.
        PutInfoHeader(body, n, 2 * n, 32, uint32_t(n * n * 4 + maskStride * n));
        for (int y = n - 1; y >= 0; y--) {
            for (int x = 0; x < n; x++) {
                const uint8_t* p = &image.rgba[(size_t(y) * n + x) * 4];
                body.insert(body.end(), {p[2], p[1], p[0], p[3]});
            }
        }
        for (int y = n - 1; y >= 0; y--) {
            std::vector<uint8_t> row(maskStride, 0);
            for (int x = 0; x < n; x++)
                if (image.rgba[(size_t(y) * n + x) * 4 + 3] < 128) row[x / 8] |= uint8_t(0x80 >> (x % 8));
            body.insert(body.end(), row.begin(), row.end());
        }
        bodies.push_back(body);
    }
    std::vector<uint8_t> out;
    Put16(out, 0);
    Put16(out, 1);  // icon
    Put16(out, uint32_t(images.size()));
    size_t offset = dirSize + entrySize * images.size();
    for (size_t i = 0; i < images.size(); i++) {
        out.push_back(uint8_t(images[i].size));
        out.push_back(uint8_t(images[i].size));
        out.push_back(0);  // no palette
        out.push_back(0);
        Put16(out, 1);
        Put16(out, 32);
        Put32(out, uint32_t(bodies[i].size()));
        Put32(out, uint32_t(offset));
        offset += bodies[i].size();
    }
    for (const auto& body : bodies) out.insert(out.end(), body.begin(), body.end());
    return out;
}

bool DecodeIcon(const std::vector<uint8_t>& file, std::vector<IconEntry>& out, std::string& error) {
    if (file.size() < 6 || Get16(&file[0]) != 0 || Get16(&file[2]) != 1) {
        error = "not an icon file";
        return false;
    }
    size_t count = Get16(&file[4]);
    if (count == 0 || file.size() < 6 + 16 * count) {
        error = "icon directory is empty or cut short";
        return false;
    }
    out.clear();
    for (size_t i = 0; i < count; i++) {
        const uint8_t* e = &file[6 + 16 * i];
        IconEntry entry;
        entry.width = e[0] ? e[0] : 256;
        entry.height = e[1] ? e[1] : 256;
        entry.bitCount = int(Get16(e + 6));
        entry.size = Get32(e + 8);
        entry.offset = Get32(e + 12);
        if (entry.offset > file.size() || entry.size > file.size() - entry.offset || entry.size < bmpInfoHeaderSize) {
            error = "icon picture " + std::to_string(i) + " lies outside the file";
            return false;
        }
        const uint8_t* h = &file[entry.offset];
        entry.headerWidth = int32_t(Get32(h + 4));
        entry.headerHeight = int32_t(Get32(h + 8));
        entry.headerBitCount = int(Get16(h + 14));
        out.push_back(entry);
    }
    return true;
}

}  // namespace artgen
