#include "tools/artgen/art.h"

#include <cctype>
#include <cstring>
#include <sstream>

namespace artgen {

const char fontCharset[] = "abcdefghijklmnopqrstuvwxyz.,'\"-?!_:;()0123456789&";

namespace {

struct Span {
    int left, right;
    bool operator==(const Span&) const = default;
};

std::vector<Span> RowSpans(const Image& image, int y, int width) {
    std::vector<Span> spans;
    int x = 0;
    while (x < width) {
        while (x < width && image.At(x, y)[3] < silhouetteAlpha) x++;
        if (x == width) break;
        int start = x;
        while (x < width && image.At(x, y)[3] >= silhouetteAlpha) x++;
        spans.push_back({start, x});
    }
    return spans;
}

void CloseBand(Region& region, const std::vector<Span>& spans, int top, int bottom) {
    for (const Span& s : spans) region.rects.push_back({s.left, top, s.right, bottom});
}

int FindGlyphCell(char c) {
    const char* p = std::strchr(fontCharset, std::tolower(static_cast<unsigned char>(c)));
    return p && c ? int(p - fontCharset) : 0;
}

}  // namespace

Region ComputeOutline(const Image& image, int width) {
    if (width > image.width) width = image.width;
    Region region;
    std::vector<Span> band;
    int bandTop = 0;
    for (int y = 0; y < image.height; y++) {
        std::vector<Span> spans = RowSpans(image, y, width);
        if (spans == band) continue;
        CloseBand(region, band, bandTop, y);
        band = spans;
        bandTop = y;
    }
    CloseBand(region, band, bandTop, image.height);

    if (!region.rects.empty()) {
        region.bound = region.rects.front();
        for (const Rect& r : region.rects) {
            region.bound.left = std::min(region.bound.left, r.left);
            region.bound.right = std::max(region.bound.right, r.right);
            region.bound.bottom = std::max(region.bound.bottom, r.bottom);
        }
    }
    return region;
}

Bitmap FlattenArtwork(const Image& image) {
    Bitmap out;
    out.width = image.width;
    out.height = image.height;
    out.bitsPerPixel = 24;
    out.pixels.resize(size_t(image.width) * image.height);
    for (int y = 0; y < image.height; y++) {
        for (int x = 0; x < image.width; x++) {
            const uint8_t* p = image.At(x, y);
            uint32_t colour = 0;
            for (int c = 0; c < 3; c++) {
                int back = int(artworkBackground >> (16 - 8 * c)) & 0xff;
                int mixed = (p[c] * p[3] + back * (255 - p[3]) + 127) / 255;
                colour = (colour << 8) | uint32_t(mixed);
            }
            out.pixels[size_t(y) * image.width + x] = colour;
        }
    }
    return out;
}

bool MakeIcons(const Image& image, int cx, int cy, int side, const std::vector<int>& sizes, std::vector<IconImage>& out,
               std::string& error) {
    int left = cx - side / 2, top = cy - side / 2;
    if (left < 0 || top < 0 || left + side > image.width || top + side > image.height) {
        error = "icon square lies outside the picture";
        return false;
    }
    // Twice the distance from a pixel centre to the square's centre, squared, against the
    // diameter squared: whole numbers only, so every build gives the same pixels.
    int64_t diameter2 = int64_t(side) * side;
    out.clear();
    for (int size : sizes) {
        if (size <= 0 || side % size != 0) {
            error = "icon square side is not a multiple of the icon size";
            return false;
        }
        int step = side / size;
        IconImage icon;
        icon.size = size;
        icon.rgba.resize(size_t(size) * size * 4);
        for (int iy = 0; iy < size; iy++) {
            for (int ix = 0; ix < size; ix++) {
                uint64_t sum[4] = {0, 0, 0, 0};
                for (int sy = 0; sy < step; sy++) {
                    for (int sx = 0; sx < step; sx++) {
                        int px = ix * step + sx, py = iy * step + sy;
                        int64_t dx = 2 * px + 1 - side, dy = 2 * py + 1 - side;
                        if (dx * dx + dy * dy > diameter2) continue;
                        const uint8_t* p = image.At(left + px, top + py);
                        for (int c = 0; c < 3; c++) sum[c] += uint64_t(p[c]) * p[3];
                        sum[3] += p[3];
                    }
                }
                uint8_t* q = &icon.rgba[(size_t(iy) * size + ix) * 4];
                uint64_t samples = uint64_t(step) * step;
                for (int c = 0; c < 3; c++) q[c] = sum[3] ? uint8_t((sum[c] + sum[3] / 2) / sum[3]) : 0;
                q[3] = uint8_t((sum[3] + samples / 2) / samples);
            }
        }
        out.push_back(icon);
    }
    return true;
}

bool ParseFont(const std::string& text, std::vector<Glyph>& out, std::string& error) {
    out.clear();
    std::istringstream in(text);
    std::string line;
    int lineNo = 0;
    Glyph* open = nullptr;
    int rows = 0;
    auto where = [&] { return "line " + std::to_string(lineNo) + ": "; };
    while (std::getline(in, line)) {
        lineNo++;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (open && rows < glyphHeight) {
            if (line.size() != size_t(glyphWidth) || line.find_first_not_of("#.") != std::string::npos) {
                error = where() + "a glyph row is " + std::to_string(glyphWidth) + " characters of '#' or '.'";
                return false;
            }
            for (char c : line) open->ink.push_back(c == '#');
            rows++;
            continue;
        }
        if (line.empty() || line[0] == '#') continue;
        if (line.rfind("glyph ", 0) != 0 || line.size() != 7) {
            error = where() + "expected \"glyph C\" with one character C";
            return false;
        }
        char c = line[6];
        size_t index = out.size();
        if (index >= size_t(fontGlyphs) || std::tolower(static_cast<unsigned char>(c)) != fontCharset[index]) {
            error = where() + "glyph '" + std::string(1, c) + "' is out of order; expected '" +
                    (index < size_t(fontGlyphs) ? std::string(1, fontCharset[index]) : std::string("nothing more")) +
                    "'";
            return false;
        }
        out.push_back(Glyph{c, {}});
        open = &out.back();
        rows = 0;
    }
    if (open && rows < glyphHeight) {
        error = "the last glyph has " + std::to_string(rows) + " of its " + std::to_string(glyphHeight) + " rows";
        return false;
    }
    if (out.size() != size_t(fontGlyphs)) {
        error = "the source has " + std::to_string(out.size()) + " glyphs, not " + std::to_string(fontGlyphs);
        return false;
    }
    return true;
}

Bitmap BuildFontStrip(const std::vector<Glyph>& glyphs) {
    Bitmap strip;
    strip.width = fontStripWidth;
    strip.height = fontStripHeight;
    strip.bitsPerPixel = 8;
    strip.palette = {0xffffff, 0x141828, 0x4a4a58};
    strip.pixels.assign(size_t(fontStripWidth) * fontStripHeight, fontPaper);
    for (int y = 0; y < fontStripHeight; y++) {
        for (int x = 0; x < fontStripWidth; x++) {
            if (x % (glyphWidth + 1) == 0 || y == 0 || y == fontStripHeight - 1)
                strip.pixels[size_t(y) * fontStripWidth + x] = fontGrid;
        }
    }
    for (size_t g = 0; g < glyphs.size() && g < size_t(fontCells); g++) {
        for (int row = 0; row < glyphHeight; row++) {
            for (int col = 0; col < glyphWidth; col++) {
                if (glyphs[g].ink[size_t(row) * glyphWidth + col])
                    strip.pixels[size_t(row + 1) * fontStripWidth + g * (glyphWidth + 1) + 1 + col] = fontInk;
            }
        }
    }
    return strip;
}

Image ComposePreview(const Bitmap& face, const Region& outline, const Bitmap& font, const std::string& text, int x,
                     int y) {
    Image out = MakeImage(face.width, face.height);
    auto put = [&](int px, int py, uint32_t rgb) {
        if (px < 0 || py < 0 || px >= out.width || py >= out.height) return;
        uint8_t* q = out.At(px, py);
        q[0] = uint8_t(rgb >> 16);
        q[1] = uint8_t(rgb >> 8);
        q[2] = uint8_t(rgb);
    };
    for (int py = 0; py < face.height; py++)
        for (int px = 0; px < face.width; px++) put(px, py, face.Rgb(px, py));
    for (const Rect& r : outline.rects)
        for (int py = std::max(r.top, 0); py < std::min(r.bottom, out.height); py++)
            for (int px = std::max(r.left, 0); px < std::min(r.right, out.width); px++) out.At(px, py)[3] = 255;
    // Whole cells, paper included, exactly as the ticker copies them.
    for (size_t i = 0; i < text.size(); i++) {
        if (text[i] == ' ') continue;
        int cell = FindGlyphCell(text[i]);
        for (int row = 0; row < glyphHeight; row++)
            for (int col = 0; col < glyphWidth; col++)
                put(x + 6 * int(i) + col, y + row, font.Rgb(cell * (glyphWidth + 1) + 1 + col, row + 1));
    }
    return out;
}

}  // namespace artgen
