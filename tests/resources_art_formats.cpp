// The committed art resources hold what the program relies on.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "tools/artgen/art.h"
#include "tools/artgen/formats.h"
#include "tools/artgen/image.h"

namespace {

using namespace artgen;

std::vector<uint8_t> LoadResource(const std::string& name) {
    std::vector<uint8_t> bytes;
    std::string error;
    EXPECT_TRUE(ReadFile(std::string(ZUMBALO_SOURCE_DIR) + "/resources/" + name, bytes, error)) << error;
    return bytes;
}

// Read straight from the bytes, so these checks do not lean on the decoder under test.
uint32_t Le32(const std::vector<uint8_t>& b, size_t at) {
    return uint32_t(b.at(at)) | uint32_t(b.at(at + 1)) << 8 | uint32_t(b.at(at + 2)) << 16 |
           uint32_t(b.at(at + 3)) << 24;
}
uint32_t Le16(const std::vector<uint8_t>& b, size_t at) { return uint32_t(b.at(at)) | uint32_t(b.at(at + 1)) << 8; }

bool IsDark(uint32_t rgb) {
    int r = rgb >> 16 & 0xff, g = rgb >> 8 & 0xff, b = rgb & 0xff;
    return r * 3 + g * 6 + b < 1000;  // luma below about 100 of 255
}

struct Area {
    const char* name;
    Rect rect;
};

// Head rectangles of the tune table, the three buttons and the ticker band.
const Area fixedAreas[] = {
    {"head 0", {66, 218, 105, 263}},  {"head 1", {86, 108, 137, 175}},  {"head 2", {114, 17, 188, 85}},
    {"head 3", {277, 105, 339, 171}}, {"head 4", {335, 234, 387, 302}}, {"info", {102, 324, 131, 366}},
    {"pause", {83, 343, 100, 362}},   {"close", {65, 347, 81, 364}},    {"ticker", {36, 367, 260, 384}},
};
const Rect tickerBand = {36, 367, 260, 384};

TEST(ArtFaceBitmap, IsA442By392BottomUp24BitBmp) {
    std::vector<uint8_t> file = LoadResource("artwork.bmp");
    ASSERT_GE(file.size(), 54u);
    EXPECT_EQ(file[0], 'B');
    EXPECT_EQ(file[1], 'M');
    EXPECT_EQ(Le32(file, 2), file.size());
    EXPECT_EQ(Le32(file, 14), 40u);
    EXPECT_EQ(int32_t(Le32(file, 18)), 442);
    EXPECT_EQ(int32_t(Le32(file, 22)), 392);  // positive: bottom-up
    EXPECT_EQ(Le16(file, 26), 1u);
    EXPECT_EQ(Le16(file, 28), 24u);
    EXPECT_EQ(Le32(file, 30), 0u);
    EXPECT_EQ(file.size(), Le32(file, 10) + 1328u * 392u);  // rows padded to 1,328 bytes
}

TEST(ArtFaceBitmap, TickerBandIsPureWhite) {
    std::vector<uint8_t> file = LoadResource("artwork.bmp");
    ASSERT_EQ(file.size(), 54u + 1328u * 392u);
    size_t offset = Le32(file, 10);
    int notWhite = 0;
    for (int y = tickerBand.top; y < tickerBand.bottom; y++)
        for (int x = tickerBand.left; x < tickerBand.right; x++)
            for (int c = 0; c < 3; c++)
                if (file[offset + size_t(391 - y) * 1328 + size_t(x) * 3 + c] != 255) notWhite++;
    EXPECT_EQ(notWhite, 0);
}

TEST(ArtFaceBitmap, ButtonsAndHeadsAreDrawnNotBlank) {
    // Each fixed area shows a picture: more than a couple of colours, some of them dark lines.
    Bitmap face;
    std::string error;
    ASSERT_TRUE(DecodeBmp(LoadResource("artwork.bmp"), face, error)) << error;
    for (const Area& area : fixedAreas) {
        if (std::string(area.name) == "ticker") continue;
        std::set<uint32_t> colours;
        bool dark = false;
        for (int y = area.rect.top + 1; y < area.rect.bottom; y++)
            for (int x = area.rect.left + 1; x < area.rect.right; x++) {
                colours.insert(face.Rgb(x, y));
                dark = dark || IsDark(face.Rgb(x, y));
            }
        EXPECT_GT(colours.size(), 10u) << area.name;
        EXPECT_TRUE(dark) << area.name;
    }
}

class ArtOutline : public ::testing::Test {
protected:
    void SetUp() override {
        bytes = LoadResource("outline.rgn");
        std::string error;
        ASSERT_TRUE(DecodeRegion(bytes, region, error)) << error;
    }
    std::vector<uint8_t> bytes;
    Region region;
};

TEST_F(ArtOutline, HeaderIsRgnDataOfRectangles) {
    ASSERT_GE(bytes.size(), 32u);
    uint32_t count = Le32(bytes, 8);
    EXPECT_EQ(Le32(bytes, 0), 32u);
    EXPECT_EQ(Le32(bytes, 4), 1u);
    EXPECT_EQ(Le32(bytes, 12), 16u * count);
    EXPECT_EQ(bytes.size(), 32u + 16u * count);
    EXPECT_GT(count, 1u);
}

TEST_F(ArtOutline, RectanglesAreYXBanded) {
    std::string error;
    EXPECT_TRUE(IsBanded(region.rects, error)) << error;
}

TEST_F(ArtOutline, BoundingBoxIsTightAndLeavesTheTwoRightmostColumnsOut) {
    ASSERT_FALSE(region.rects.empty());
    Rect tight = region.rects.front();
    for (const Rect& r : region.rects) {
        tight.left = std::min(tight.left, r.left);
        tight.top = std::min(tight.top, r.top);
        tight.right = std::max(tight.right, r.right);
        tight.bottom = std::max(tight.bottom, r.bottom);
    }
    EXPECT_EQ(region.bound, tight);
    EXPECT_GE(region.bound.left, 0);
    EXPECT_GE(region.bound.top, 0);
    EXPECT_LE(region.bound.right, 440);
    EXPECT_LE(region.bound.bottom, 392);
}

TEST_F(ArtOutline, ContainsEveryHeadButtonAndTheTickerBand) {
    // Edges included: a pointer on an area's edge is outside the area but still on the face.
    for (const Area& area : fixedAreas) {
        int missing = 0;
        for (int y = area.rect.top; y <= area.rect.bottom; y++)
            for (int x = area.rect.left; x <= area.rect.right; x++)
                if (!RegionContains(region, x, y)) missing++;
        EXPECT_EQ(missing, 0) << area.name;
    }
}

TEST_F(ArtOutline, FollowsTheSilhouetteNotTheBoundingBox) {
    int64_t area = 0;
    for (const Rect& r : region.rects) area += int64_t(r.right - r.left) * (r.bottom - r.top);
    int64_t box = int64_t(region.bound.right - region.bound.left) * (region.bound.bottom - region.bound.top);
    EXPECT_LT(area, box * 9 / 10);
    EXPECT_GT(area, box / 2);
    // The bounding box's corners are off the face.
    EXPECT_FALSE(RegionContains(region, region.bound.left, region.bound.top));
    EXPECT_FALSE(RegionContains(region, region.bound.right - 1, region.bound.bottom - 1));
}

class ArtFontStrip : public ::testing::Test {
protected:
    void SetUp() override {
        bytes = LoadResource("font.bmp");
        std::string error;
        ASSERT_TRUE(DecodeBmp(bytes, strip, error)) << error;
        ASSERT_EQ(strip.width, 385);
        ASSERT_EQ(strip.height, 18);
    }
    // Interior pixels of one cell, row by row.
    std::vector<uint32_t> Cell(int i) const {
        std::vector<uint32_t> out;
        for (int y = 1; y <= 16; y++)
            for (int x = 6 * i + 1; x <= 6 * i + 5; x++) out.push_back(strip.Rgb(x, y));
        return out;
    }
    std::vector<uint8_t> bytes;
    Bitmap strip;
};

TEST_F(ArtFontStrip, Is8BitWithAPalette) {
    EXPECT_EQ(Le16(bytes, 28), 8u);
    EXPECT_EQ(Le32(bytes, 30), 0u);
    EXPECT_EQ(strip.bitsPerPixel, 8);
    EXPECT_TRUE(strip.bottomUp);
    EXPECT_GE(Le32(bytes, 10), 54u + 4u * 3u);  // palette between header and pixels
}

TEST_F(ArtFontStrip, GridLinesAreDarkOnEverySixthColumnAndTheOuterRows) {
    for (int y = 0; y < 18; y++)
        for (int x = 0; x < 385; x++)
            if (x % 6 == 0 || y == 0 || y == 17) {
                ASSERT_TRUE(IsDark(strip.Rgb(x, y))) << x << "," << y;
            }
}

TEST_F(ArtFontStrip, GlyphCellsHoldDarkInkOnWhiteAndTheRestAreBlank) {
    for (int i = 0; i < 64; i++) {
        int ink = 0;
        for (uint32_t p : Cell(i)) {
            if (IsDark(p)) {
                ink++;
            } else {
                EXPECT_EQ(p, 0xffffffu) << "cell " << i << " has a pixel neither ink nor white paper";
            }
        }
        if (i < fontGlyphs) {
            EXPECT_GT(ink, 0) << "glyph cell " << i << " ('" << fontCharset[i] << "') is blank";
        } else {
            EXPECT_EQ(ink, 0) << "cell " << i << " should be blank";
        }
    }
}

TEST_F(ArtFontStrip, NoTwoGlyphsAreAlike) {
    std::set<std::vector<uint32_t>> seen;
    for (int i = 0; i < fontGlyphs; i++) EXPECT_TRUE(seen.insert(Cell(i)).second) << "cell " << i;
}

TEST(ArtIcon, HoldsA16And32Pixel32BitPicture) {
    std::vector<uint8_t> file = LoadResource("icon.ico");
    std::vector<IconEntry> entries;
    std::string error;
    ASSERT_TRUE(DecodeIcon(file, entries, error)) << error;
    std::set<int> sizes;
    for (const IconEntry& e : entries) {
        sizes.insert(e.width);
        EXPECT_EQ(e.width, e.height);
        EXPECT_EQ(e.bitCount, 32);
        EXPECT_EQ(e.headerWidth, e.width);
        EXPECT_EQ(e.headerHeight, 2 * e.height);  // colour picture plus AND mask
        EXPECT_EQ(e.headerBitCount, 32);
        size_t maskStride = (size_t(e.width) + 31) / 32 * 4;
        EXPECT_EQ(e.size, 40u + size_t(e.width) * e.height * 4 + maskStride * e.height);
        // Not a blank picture: some pixels opaque, some transparent round the disc.
        int opaque = 0;
        for (int i = 0; i < e.width * e.height; i++) opaque += file[e.offset + 40 + size_t(i) * 4 + 3] >= 128;
        EXPECT_GT(opaque, e.width * e.height / 2);
        EXPECT_LT(opaque, e.width * e.height);
    }
    EXPECT_EQ(sizes, (std::set<int>{16, 32}));
}

}  // namespace
