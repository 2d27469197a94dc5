// Hit tests on the strict edges, the caption rule, centring and the rip switch.
#include <gtest/gtest.h>

#include <string>

#include "app/startup.h"
#include "app/tunes.h"
#include "app/windowed.h"
#include "skin/mainwindow.h"
#include "tests/fixtures/app/rip_cases.h"

namespace {

TEST(TuneTable, RowsInTheirFixedOrder) {
    ASSERT_EQ(tuneCount, 5);
    const char* const files[] = {"brm-zidr.xm", "brm-kibd.xm", "brm-vimb.xm", "brm-ditr.xm", "brm-pids.xm"};
    for (int i = 0; i < tuneCount; ++i) {
        EXPECT_STREQ(tuneTable[i].fileName, files[i]);
    }
    EXPECT_STREQ(tuneTable[3].title, "drumel is tracking");
    EXPECT_EQ(tuneTable[2].left, 114);
    EXPECT_EQ(tuneTable[2].bottom, 85);
}

struct HitCase {
    int32_t x;
    int32_t y;
    int head;     // -1: none
    char button;  // 'i', 'p', 'c' or 0
};

int HeadAt(int32_t x, int32_t y) {
    int found = -1;
    for (int i = 0; i < tuneCount; ++i) {
        if (TuneHolds(tuneTable[i], x, y)) {
            EXPECT_EQ(found, -1) << "two heads at " << x << "," << y;
            found = i;
        }
    }
    return found;
}

char ButtonAt(int32_t x, int32_t y) {
    char found = 0;
    if (AreaHolds(infoArea, x, y)) found = 'i';
    if (AreaHolds(pauseArea, x, y)) found = found ? '?' : 'p';
    if (AreaHolds(closeArea, x, y)) found = found ? '?' : 'c';
    return found;
}

TEST(PointerAreas, EdgesAreOutside) {
    const HitCase cases[] = {
        {66, 240, -1, 0},   {67, 240, 0, 0},    {104, 262, 0, 0},    {105, 262, -1, 0},   {104, 263, -1, 0},
        {67, 218, -1, 0},   {67, 219, 0, 0},    {102, 340, -1, 0},   {103, 340, -1, 'i'}, {130, 340, -1, 'i'},
        {131, 340, -1, 0},  {103, 324, -1, 0},  {103, 325, -1, 'i'}, {103, 365, -1, 'i'}, {103, 366, -1, 0},
        {84, 344, -1, 'p'}, {83, 344, -1, 0},   {99, 361, -1, 'p'},  {100, 361, -1, 0},   {66, 348, -1, 'c'},
        {65, 348, -1, 0},   {80, 363, -1, 'c'}, {81, 363, -1, 0},    {80, 364, -1, 0},    {150, 50, 2, 0},
        {300, 140, 3, 0},   {360, 270, 4, 0},   {100, 140, 1, 0},    {0, 0, -1, 0},       {441, 391, -1, 0},
        {-5, -5, -1, 0},
    };
    for (const HitCase& c : cases) {
        EXPECT_EQ(HeadAt(c.x, c.y), c.head) << c.x << "," << c.y;
        EXPECT_EQ(ButtonAt(c.x, c.y), c.button) << c.x << "," << c.y;
        EXPECT_EQ(OverAnyArea(c.x, c.y), c.head >= 0 || c.button != 0) << c.x << "," << c.y;
    }
}

// No point of the window lies in two areas.
TEST(PointerAreas, NeverOverlap) {
    for (int32_t y = 0; y < 392; ++y) {
        for (int32_t x = 0; x < 442; ++x) {
            int hits = HeadAt(x, y) >= 0 ? 1 : 0;
            char button = ButtonAt(x, y);
            ASSERT_NE(button, '?') << x << "," << y;
            hits += button ? 1 : 0;
            ASSERT_LE(hits, 1) << x << "," << y;
        }
    }
}

TEST(Caption, NamesTheTuneOnlyWhileInactive) {
    char caption[1000];
    FormatCaption(caption, sizeof caption, true, tuneTable[0].title);
    EXPECT_STREQ(caption, "[ zaffa is drawing ] - - zumbalo -");
    FormatCaption(caption, sizeof caption, false, tuneTable[0].title);
    EXPECT_STREQ(caption, "- zumbalo -");
    FormatCaption(caption, sizeof caption, true, nullptr);
    EXPECT_STREQ(caption, "- zumbalo -");
    FormatCaption(caption, sizeof caption, false, nullptr);
    EXPECT_STREQ(caption, "- zumbalo -");
    FormatCaption(caption, sizeof caption, true, tuneTable[4].title);
    EXPECT_STREQ(caption, "[ pixo is doing something ] - - zumbalo -");
    char tiny[8];
    FormatCaption(tiny, sizeof tiny, true, tuneTable[4].title);
    EXPECT_STREQ(tiny, "[ pixo ");
}

TEST(Centring, TruncatesTowardZero) {
    ScreenOrigin origin = CenteredOrigin(1024, 768, 442, 392);
    EXPECT_EQ(origin.x, 291);
    EXPECT_EQ(origin.y, 188);
    origin = CenteredOrigin(401, 391, 442, 392);
    EXPECT_EQ(origin.x, -20);
    EXPECT_EQ(origin.y, 0);
    origin = CenteredOrigin(442, 392, 442, 392);
    EXPECT_EQ(origin.x, 0);
    EXPECT_EQ(origin.y, 0);
}

TEST(RipSwitch, IsAPlainCaseSensitiveSubstring) {
    for (const fixture::RipCase& c : fixture::ripSwitchCases) {
        EXPECT_EQ(CommandLineSelectsRip(c.commandLine), c.rip) << c.commandLine;
    }
    EXPECT_FALSE(CommandLineSelectsRip(nullptr));
}

}  // namespace
