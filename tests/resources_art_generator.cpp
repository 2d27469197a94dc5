// The generator's pieces on small, hand-made inputs.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tools/artgen/art.h"
#include "tools/artgen/formats.h"
#include "tools/artgen/image.h"

namespace {

using namespace artgen;

// One string per row: '#' opaque (alpha 255), '+' alpha 128, '-' alpha 127, '.' transparent.
Image MaskImage(const std::vector<std::string>& rows) {
    Image image = MakeImage(int(rows[0].size()), int(rows.size()));
    for (int y = 0; y < image.height; y++)
        for (int x = 0; x < image.width; x++) {
            char c = rows[y][x];
            image.At(x, y)[3] = c == '#' ? 255 : c == '+' ? 128 : c == '-' ? 127 : 0;
        }
    return image;
}

struct OutlineCase {
    const char* name;
    std::vector<std::string> mask;
    int width;
    std::vector<Rect> rects;
};

TEST(ArtComputeOutline, BandsRowsAndMergesIdenticalOnes) {
    const OutlineCase cases[] = {
        {"empty", {"...", "..."}, 3, {}},
        {"one pixel", {"...", ".#.", "..."}, 3, {{1, 1, 2, 2}}},
        {"identical rows merge", {"##..", "##..", "##.."}, 4, {{0, 0, 2, 3}}},
        {"a hole splits a band", {"####", "#..#", "####"}, 4, {{0, 0, 4, 1}, {0, 1, 1, 2}, {3, 1, 4, 2}, {0, 2, 4, 3}}},
        {"a gap row ends a band", {".#.", "...", ".#."}, 3, {{1, 0, 2, 1}, {1, 2, 2, 3}}},
        {"alpha threshold is 128", {"+-+"}, 3, {{0, 0, 1, 1}, {2, 0, 3, 1}}},
        {"columns past the width are left out", {"#####", "...##"}, 4, {{0, 0, 4, 1}, {3, 1, 4, 2}}},
        {"span reaching the last column", {"..##"}, 4, {{2, 0, 4, 1}}},
    };
    for (const OutlineCase& c : cases) {
        Region region = ComputeOutline(MaskImage(c.mask), c.width);
        EXPECT_EQ(region.rects, c.rects) << c.name;
        std::string error;
        EXPECT_TRUE(IsBanded(region.rects, error)) << c.name << ": " << error;
    }
}

TEST(ArtComputeOutline, BoundingBoxCoversAllRectangles) {
    Region region = ComputeOutline(MaskImage({"......", "..#...", ".....#", ".#...."}), 6);
    EXPECT_EQ(region.bound, (Rect{1, 1, 6, 4}));
}

TEST(ArtIsBanded, RejectsEachBreachOfTheBandingRules) {
    struct Case {
        const char* name;
        std::vector<Rect> rects;
    } cases[] = {
        {"empty rectangle", {{0, 0, 0, 1}}},
        {"overlap inside a band", {{0, 0, 4, 1}, {3, 0, 6, 1}}},
        {"out of order inside a band", {{4, 0, 6, 1}, {0, 0, 2, 1}}},
        {"band member with another bottom", {{0, 0, 2, 2}, {3, 0, 5, 1}}},
        {"bands overlapping", {{0, 0, 2, 2}, {0, 1, 2, 3}}},
        {"bands out of order", {{0, 2, 2, 3}, {0, 0, 2, 1}}},
    };
    for (const Case& c : cases) {
        std::string error;
        EXPECT_FALSE(IsBanded(c.rects, error)) << c.name;
        EXPECT_FALSE(error.empty()) << c.name;
    }
}

TEST(ArtRegionBlock, RoundTripsAndRejectsMalformedHeaders) {
    Region region;
    region.bound = {-1, 2, 30, 40};
    region.rects = {{-1, 2, 30, 10}, {5, 10, 6, 40}};
    std::vector<uint8_t> bytes = EncodeRegion(region);
    ASSERT_EQ(bytes.size(), 64u);
    Region back;
    std::string error;
    ASSERT_TRUE(DecodeRegion(bytes, back, error)) << error;
    EXPECT_EQ(back.bound, region.bound);
    EXPECT_EQ(back.rects, region.rects);

    auto broken = [&](size_t at, uint8_t value) {
        std::vector<uint8_t> b = bytes;
        b[at] = value;
        return b;
    };
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"cut inside the header", std::vector<uint8_t>(bytes.begin(), bytes.begin() + 20)},
        {"cut inside the rectangles", std::vector<uint8_t>(bytes.begin(), bytes.end() - 1)},
        {"header size", broken(0, 40)},
        {"type", broken(4, 2)},
        {"count too large", broken(8, 3)},
        {"count of billions", broken(11, 0x80)},
        {"buffer size", broken(12, 33)},
    };
    for (const Case& c : cases) {
        EXPECT_FALSE(DecodeRegion(c.bytes, back, error)) << c.name;
    }
}

Image Gradient(int w, int h) {
    Image image = MakeImage(w, h);
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++) {
            uint8_t* p = image.At(x, y);
            p[0] = uint8_t(x * 37 + y);
            p[1] = uint8_t(y * 53);
            p[2] = uint8_t(x ^ y);
            p[3] = uint8_t(x * y);
        }
    return image;
}

TEST(ArtPng, RoundTripsPixelsExactly) {
    Image image = Gradient(13, 7);
    Image back;
    std::string error;
    ASSERT_TRUE(DecodePng(EncodePng(image), back, error)) << error;
    EXPECT_EQ(back.width, 13);
    EXPECT_EQ(back.height, 7);
    EXPECT_EQ(back.rgba, image.rgba);
}

TEST(ArtPng, DamagedFilesFailWithAReason) {
    std::vector<uint8_t> good = EncodePng(Gradient(9, 5));
    Image out;
    std::string error;
    // Every truncation, and every single flipped byte, is refused without reading out of bounds.
    for (size_t n = 0; n < good.size(); n++) {
        std::vector<uint8_t> cut(good.begin(), good.begin() + n);
        error.clear();
        EXPECT_FALSE(DecodePng(cut, out, error)) << "cut at " << n;
        EXPECT_FALSE(error.empty());
    }
    for (size_t i = 0; i < good.size(); i++) {
        std::vector<uint8_t> bad = good;
        bad[i] ^= 0x40;
        EXPECT_FALSE(DecodePng(bad, out, error)) << "flipped byte " << i;
    }
}

TEST(ArtBmp, RoundTripsBothDepths) {
    Bitmap rgb;
    rgb.width = 3;
    rgb.height = 2;
    rgb.bitsPerPixel = 24;
    rgb.pixels = {0x010203, 0xffffff, 0x000000, 0x123456, 0xabcdef, 0x0000ff};
    Bitmap indexed;
    indexed.width = 5;
    indexed.height = 3;
    indexed.bitsPerPixel = 8;
    indexed.palette = {0xffffff, 0x102030, 0x405060};
    indexed.pixels = {0, 1, 2, 1, 0, 2, 2, 2, 2, 2, 1, 0, 0, 0, 1};
    for (const Bitmap* original : {&rgb, &indexed}) {
        std::vector<uint8_t> file = EncodeBmp(*original);
        Bitmap back;
        std::string error;
        ASSERT_TRUE(DecodeBmp(file, back, error)) << error;
        EXPECT_TRUE(back.bottomUp);
        EXPECT_EQ(back.width, original->width);
        EXPECT_EQ(back.height, original->height);
        EXPECT_EQ(back.pixels, original->pixels);
        for (int y = 0; y < back.height; y++)
            for (int x = 0; x < back.width; x++) {
                uint32_t want =
                    original->bitsPerPixel == 8 ? original->palette[original->At(x, y)] : original->At(x, y);
                EXPECT_EQ(back.Rgb(x, y), want);
            }
        std::vector<uint8_t> cut(file.begin(), file.end() - 1);
        EXPECT_FALSE(DecodeBmp(cut, back, error));
    }
}

TEST(ArtFlattenArtwork, ComposesOverTheBackground) {
    Image image = MakeImage(3, 1);
    uint8_t* opaque = image.At(0, 0);
    opaque[0] = 10, opaque[1] = 20, opaque[2] = 30, opaque[3] = 255;
    uint8_t* half = image.At(1, 0);
    half[0] = 255, half[1] = 255, half[2] = 255, half[3] = 128;
    Bitmap flat = FlattenArtwork(image);
    EXPECT_EQ(flat.bitsPerPixel, 24);
    EXPECT_EQ(flat.At(0, 0), 0x0a141eu);
    EXPECT_EQ(flat.At(2, 0), artworkBackground);
    uint32_t mixed = flat.At(1, 0);
    int backRed = artworkBackground >> 16;
    EXPECT_EQ(int(mixed >> 16), (255 * 128 + backRed * 127 + 127) / 255);
}

TEST(ArtMakeIcons, CutsACircleAndAverages) {
    Image image = MakeImage(40, 40);
    for (int y = 0; y < 40; y++)
        for (int x = 0; x < 40; x++) {
            uint8_t* p = image.At(x, y);
            p[0] = 200, p[1] = 100, p[2] = 50, p[3] = 255;
        }
    std::vector<IconImage> icons;
    std::string error;
    ASSERT_TRUE(MakeIcons(image, 20, 20, 32, {16, 8}, icons, error)) << error;
    ASSERT_EQ(icons.size(), 2u);
    for (const IconImage& icon : icons) {
        int n = icon.size;
        const uint8_t* centre = &icon.rgba[(size_t(n / 2) * n + n / 2) * 4];
        EXPECT_EQ(centre[0], 200);
        EXPECT_EQ(centre[1], 100);
        EXPECT_EQ(centre[2], 50);
        EXPECT_EQ(centre[3], 255);
        EXPECT_EQ(icon.rgba[3], 0) << "corner outside the circle";
    }
    EXPECT_FALSE(MakeIcons(image, 5, 20, 32, {16}, icons, error)) << "square off the picture";
    EXPECT_FALSE(MakeIcons(image, 20, 20, 30, {16}, icons, error)) << "side not a multiple";
}

// A syntactically complete source: every glyph a single dot in a different place.
std::string FontSource() {
    std::string text = "# test font\n\n";
    for (int g = 0; g < fontGlyphs; g++) {
        text += "glyph ";
        text += char(g < 26 ? 'A' + g : fontCharset[g]);
        text += "\n";
        for (int row = 0; row < glyphHeight; row++) {
            std::string line(glyphWidth, '.');
            if (row == g % glyphHeight) line[g % glyphWidth] = '#';
            text += line + "\n";
        }
    }
    return text;
}

TEST(ArtParseFont, BuildsTheStripLayout) {
    std::vector<Glyph> glyphs;
    std::string error;
    ASSERT_TRUE(ParseFont(FontSource(), glyphs, error)) << error;
    ASSERT_EQ(glyphs.size(), size_t(fontGlyphs));
    Bitmap strip = BuildFontStrip(glyphs);
    ASSERT_EQ(strip.width, 385);
    ASSERT_EQ(strip.height, 18);
    // Glyph 7's dot is at column 7 % 5 = 2, row 7 of the cell: strip (6*7+1+2, 1+7).
    EXPECT_EQ(strip.At(45, 8), fontInk);
    EXPECT_EQ(strip.At(44, 8), fontPaper);
    EXPECT_EQ(strip.At(42, 8), fontGrid);
    EXPECT_EQ(strip.At(45, 0), fontGrid);
    EXPECT_EQ(strip.At(45, 17), fontGrid);
    EXPECT_EQ(strip.At(6 * 60 + 3, 8), fontPaper);
}

TEST(ArtParseFont, RejectsBrokenSources) {
    std::string good = FontSource();
    auto replace = [&](const std::string& from, const std::string& to) {
        std::string s = good;
        s.replace(s.find(from), from.size(), to);
        return s;
    };
    struct Case {
        const char* name;
        std::string text;
    } cases[] = {
        {"glyph out of order", replace("glyph B", "glyph C")},
        {"row too short", replace("glyph A\n#....", "glyph A\n#...")},
        {"foreign pixel mark", replace("glyph A\n#....", "glyph A\n#..x.")},
        {"missing last glyph", good.substr(0, good.rfind("glyph &"))},
        {"last glyph cut short", good.substr(0, good.size() - 7)},
        {"extra glyph", good + "glyph a\n"},
        {"stray text", replace("# test font", "hello")},
    };
    for (const Case& c : cases) {
        std::vector<Glyph> glyphs;
        std::string error;
        EXPECT_FALSE(ParseFont(c.text, glyphs, error)) << c.name;
        EXPECT_FALSE(error.empty()) << c.name;
    }
}

}  // namespace
