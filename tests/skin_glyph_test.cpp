// Glyph cells and the clipping of one glyph against a clip rectangle.
#include <gtest/gtest.h>

#include <climits>

#include "skin/backbuffer.h"

namespace {

const RECT band = {36, 367, 260, 384};

TEST(GlyphCell, FoldsCaseAndSendsStrangersToCellZero) {
    struct Case {
        char c;
        int cell;
    };
    const Case cases[] = {
        {'a', 0},  {'A', 0},  {'z', 25}, {'Z', 25}, {'.', 26}, {',', 27}, {'\'', 28}, {'"', 29}, {'-', 30},
        {'?', 31}, {'!', 32}, {'_', 33}, {':', 34}, {';', 35}, {'(', 36}, {')', 37},  {'0', 38}, {'9', 47},
        {'&', 48}, {'/', 0},  {'+', 0},  {'*', 0},  {'#', 0},  {'\r', 0}, {'\t', 0},  {'\0', 0}, {'\xE9', 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(GlyphCell(c.c), c.cell) << int(static_cast<unsigned char>(c.c));
    }
    EXPECT_EQ(fontCharsetLength, 49);
}

struct ClipCase {
    const char* what;
    int32_t x;
    int32_t y;
    RECT clip;
    bool drawn;
    GlyphCopy copy;  // for cell 7
};

TEST(GlyphClipping, CutsEveryEdgeAndSkipsTheSameSourcePixels) {
    const int g = 7;
    const int sx = 6 * g + 1;
    const RECT topClip = {36, 367, 260, 384};
    const ClipCase cases[] = {
        {"whole cell", 36, 368, band, true, {36, 368, 5, 16, sx, 1}},
        {"left edge cuts two columns", 34, 368, band, true, {36, 368, 3, 16, sx + 2, 1}},
        {"right edge cuts two columns", 257, 368, band, true, {257, 368, 3, 16, sx, 1}},
        {"last column inside the right edge", 259, 368, band, true, {259, 368, 1, 16, sx, 1}},
        {"wholly left", 31, 368, band, false, {}},
        {"touching the left edge from outside", 32, 368, band, true, {36, 368, 1, 16, sx + 4, 1}},
        {"on the right edge", 260, 368, band, false, {}},
        {"three rows above the top", 40, 364, topClip, true, {40, 367, 5, 13, sx, 4}},
        {"fifteen rows above the top", 40, 352, topClip, true, {40, 367, 5, 1, sx, 16}},
        {"sixteen rows above the top", 40, 351, topClip, false, {}},
        {"bottom cuts two rows", 40, 370, {36, 367, 260, 384}, true, {40, 370, 5, 14, sx, 1}},
        {"on the bottom edge", 40, 384, band, false, {}},
        {"far outside the 32-bit range", INT_MAX - 2, INT_MIN + 1, band, false, {}},
        {"left and top cut together", 34, 365, {36, 367, 300, 400}, true, {36, 367, 3, 14, sx + 2, 3}},
    };
    for (const ClipCase& c : cases) {
        GlyphCopy copy = {-1, -1, -1, -1, -1, -1};
        bool drawn = ClipGlyph(c.x, c.y, g, c.clip, copy);
        EXPECT_EQ(drawn, c.drawn) << c.what;
        if (drawn && c.drawn) {
            EXPECT_EQ(copy.destX, c.copy.destX) << c.what;
            EXPECT_EQ(copy.destY, c.copy.destY) << c.what;
            EXPECT_EQ(copy.width, c.copy.width) << c.what;
            EXPECT_EQ(copy.height, c.copy.height) << c.what;
            EXPECT_EQ(copy.sourceX, c.copy.sourceX) << c.what;
            EXPECT_EQ(copy.sourceY, c.copy.sourceY) << c.what;
        }
    }
}

}  // namespace
