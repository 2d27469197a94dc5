// The back buffer: rebuilt from the pristine artwork, and bitmap-font text drawn into it from
// the font strip, pixel for pixel.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/fixtures/app/program.h"

namespace {

using namespace fixture;

class BackBufferTest : public ::testing::Test {
protected:
    void SetUp() override {
        ResetProgramState();
        resources.Install();
        mainSkin = new SkinObject(regionId, artworkId);
        pristineSurface = LoadBitmapSurface(artworkId);
        fontSurface = LoadBitmapSurface(fontId);
        mainWindow = CreateMainWindow(mainSkin->Width(), mainSkin->Height(), "disk", "- zumbalo -");
        mainSkin->Attach(mainWindow);
        int w = 0, h = 0;
        font = HeadlessSurfacePixels(fontSurface, &w, &h);
        EXPECT_EQ(w, 385);
        EXPECT_EQ(h, 18);
    }
    void TearDown() override { ResetProgramState(); }

    std::vector<uint32_t> Back() {
        int w = 0, h = 0;
        std::vector<uint32_t> pixels = HeadlessSurfacePixels(mainSkin->Surface(), &w, &h);
        EXPECT_EQ(w, 442);
        EXPECT_EQ(h, 392);
        return pixels;
    }

    uint32_t Font(int x, int y) const { return font[static_cast<size_t>(y * 385 + x)]; }

    // The back buffer as the artwork with the given glyph copies laid over it.
    struct Copy {
        int destX, destY, width, height, sourceX, sourceY;
    };
    std::vector<uint32_t> Expected(const std::vector<Copy>& copies) const {
        std::vector<uint32_t> image(442 * 392);
        for (int y = 0; y < 392; ++y) {
            for (int x = 0; x < 442; ++x) {
                image[static_cast<size_t>(y * 442 + x)] = ArtworkColour(x, y);
            }
        }
        for (const Copy& c : copies) {
            for (int dy = 0; dy < c.height; ++dy) {
                for (int dx = 0; dx < c.width; ++dx) {
                    image[static_cast<size_t>((c.destY + dy) * 442 + c.destX + dx)] =
                        Font(c.sourceX + dx, c.sourceY + dy);
                }
            }
        }
        return image;
    }

    Resources resources;
    std::vector<uint32_t> font;
};

TEST_F(BackBufferTest, RestoreGivesThePristineArtworkWhateverWasDrawn) {
    const RECT all = {0, 0, 442, 392};
    DrawBitmapText(0, 0, "SCRIBBLE\nALL\nOVER", all);
    ASSERT_NE(Back(), Expected({}));
    RestoreBackBuffer();
    EXPECT_EQ(Back(), Expected({}));
    EXPECT_TRUE(HeadlessWindowVisible(mainWindow));
    // Later restores put back only where text went; the result is the same.
    DrawBitmapText(300, 100, "MORE\nTEXT", all);
    DrawGlyph(5, 380, 'x', all);
    RestoreBackBuffer();
    EXPECT_EQ(Back(), Expected({}));
}

TEST_F(BackBufferTest, PresentMarksTheUnionOfOldAndNewInkAndNothingWhenItStayed) {
    const RECT band = {36, 367, 260, 384};
    const RECT whole = {0, 0, 442, 392}, none = {0, 0, 0, 0};
    struct Step {
        const char* text;  // null: a restore with nothing drawn after it
        int x;
        RECT marked;
    };
    const Step steps[] = {
        {"AB", 100, whole},                 // the first restore rebuilds the whole buffer
        {"AB", 100, none},                  // same glyphs, same places
        {"AB", 99, {99, 368, 111, 384}},    // one pixel left: old and new ink together
        {"AC", 99, {99, 368, 110, 384}},    // another glyph in the same place
        {nullptr, 0, {99, 368, 110, 384}},  // restored and left bare, as a tune's start does
        {nullptr, 0, none},
        {"A", 34, {36, 368, 39, 384}},   // clipped ink only
        {" ", 200, {36, 368, 39, 384}},  // a space inks nothing
        {"XY", 300, none},               // wholly outside the band
    };
    ShowWindow(mainWindow, SW_SHOW);
    for (const Step& step : steps) {
        HeadlessDispatchAll();
        RestoreBackBuffer();
        if (step.text) {
            DrawBitmapText(step.x, 368, step.text, band);
        }
        PresentBackBuffer();
        RECT update = HeadlessUpdateRect(mainWindow);
        bool emptyUpdate = update.left >= update.right || update.top >= update.bottom;
        if (step.marked.right == 0) {
            EXPECT_TRUE(emptyUpdate) << (step.text ? step.text : "bare") << " at " << step.x;
        } else {
            EXPECT_EQ(update.left, step.marked.left) << (step.text ? step.text : "bare") << " at " << step.x;
            EXPECT_EQ(update.top, step.marked.top);
            EXPECT_EQ(update.right, step.marked.right);
            EXPECT_EQ(update.bottom, step.marked.bottom);
        }
        // The repaint shows the buffer as it is now.
        HeadlessDispatchAll();
        EXPECT_EQ(HeadlessWindowPixels(mainWindow), Back()) << (step.text ? step.text : "bare") << " at " << step.x;
    }
}

TEST_F(BackBufferTest, TextAdvancesSixAndBreaksLinesSixteenDown) {
    const RECT all = {0, 0, 442, 392};
    DrawBitmapText(10, 20, "ab\ncd", all);
    EXPECT_EQ(Back(),
              Expected({{10, 20, 5, 16, 1, 1}, {16, 20, 5, 16, 7, 1}, {10, 36, 5, 16, 13, 1}, {16, 36, 5, 16, 19, 1}}));
}

TEST_F(BackBufferTest, CaseFoldsStrangersDrawAAndSpacesDrawNothing) {
    const RECT all = {0, 0, 442, 392};
    // "A", "a", "/", "\r" all draw cell 0; the space leaves its cell alone; "&" is cell 48.
    DrawBitmapText(100, 100, "Aa/\r &", all);
    EXPECT_EQ(Back(), Expected({{100, 100, 5, 16, 1, 1},
                                {106, 100, 5, 16, 1, 1},
                                {112, 100, 5, 16, 1, 1},
                                {118, 100, 5, 16, 1, 1},
                                {130, 100, 5, 16, 6 * 48 + 1, 1}}));
    RestoreBackBuffer();
    DrawBitmapText(100, 100, "", all);
    EXPECT_EQ(Back(), Expected({}));
}

TEST_F(BackBufferTest, GlyphsAreClippedOnEveryEdge) {
    const RECT clip = {36, 367, 260, 384};
    DrawGlyph(34, 368, 'b', clip);   // left: 3 columns
    DrawGlyph(257, 368, 'c', clip);  // right: 3 columns
    DrawGlyph(100, 364, 'd', clip);  // top: 13 rows from source row 4
    DrawGlyph(120, 370, 'e', clip);  // bottom: 14 rows
    DrawGlyph(31, 368, 'f', clip);   // wholly outside
    DrawGlyph(260, 368, 'g', clip);
    DrawGlyph(140, 351, 'h', clip);
    EXPECT_EQ(Back(), Expected({{36, 368, 3, 16, 6 * 1 + 3, 1},
                                {257, 368, 3, 16, 6 * 2 + 1, 1},
                                {100, 367, 5, 13, 6 * 3 + 1, 4},
                                {120, 370, 5, 14, 6 * 4 + 1, 1}}));
}

TEST_F(BackBufferTest, TickerDrawsItsLineIntoTheBand) {
    struct Case {
        uint32_t elapsed;
        int32_t tune;
        const char* line;
        int x;
    };
    const Case cases[] = {
        {2000, -1, ":: ZUMBALO ::", 109},
        {500, -1, ":: ZUMBALO ::", 221},   // sliding in: cut by the right edge
        {4800, -1, ":: ZUMBALO ::", -70},  // sliding out: cut by the left edge
        {0, -1, ":: ZUMBALO ::", 333},     // wholly outside: nothing
        {7500, 4, "I DON'T KNOW TOO MUCH ABOUT PIXO..", 46},
    };
    const RECT band = {36, 367, 260, 384};
    for (const Case& c : cases) {
        RestoreBackBuffer();
        DrawTicker(c.elapsed, c.tune);
        std::vector<Copy> copies;
        for (int i = 0; c.line[i]; ++i) {
            if (c.line[i] == ' ') {
                continue;
            }
            int cell = GlyphCell(c.line[i]);
            int left = c.x + 6 * i;
            int from = std::max(left, int(band.left));
            int to = std::min(left + 5, int(band.right));
            if (to > from) {
                copies.push_back({from, 368, to - from, 16, 6 * cell + 1 + (from - left), 1});
            }
        }
        EXPECT_EQ(Back(), Expected(copies)) << c.elapsed << " " << c.line;
    }
}

}  // namespace
