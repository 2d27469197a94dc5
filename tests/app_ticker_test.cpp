// Ticker line choice and placement, and the limits every ticker line keeps.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "app/ticker.h"
#include "skin/backbuffer.h"

namespace {

struct PlacementCase {
    uint32_t elapsed;
    int32_t tune;
    const char* line;
    int32_t x;
};

TEST(TickerPlacement, FollowsTheSlotAndItsSlides) {
    const PlacementCase cases[] = {
        {0, -1, ":: ZUMBALO ::", 333},
        {500, -1, ":: ZUMBALO ::", 221},
        {995, -1, ":: ZUMBALO ::", 110},
        {996, -1, ":: ZUMBALO ::", 109},
        {999, -1, ":: ZUMBALO ::", 109},
        {1000, -1, ":: ZUMBALO ::", 109},
        {4000, -1, ":: ZUMBALO ::", 109},
        {4001, -1, ":: ZUMBALO ::", 108},
        {4999, -1, ":: ZUMBALO ::", -114},
        {5000, -1, defaultTickerLines[1], 36 + (224 - 6 * int32_t(std::strlen(defaultTickerLines[1]))) / 2 + 224},
        {55000, -1, ":: ZUMBALO ::", 333},
        {10000, -1, "CLICK ON A HEAD FOR MUSIC", 36 + 37 + 224},
        {7500, 4, "I DON'T KNOW TOO MUCH ABOUT PIXO..", 36 + 10},
        {5000 + 2500, 2, "WOOOHOOOOO! HE IS RIDING A MOTORBIKE!", 37},
        {5000 + 4001, 2, "WOOOHOOOOO! HE IS RIDING A MOTORBIKE!", 36},
        {5000 + 4999, 2, "WOOOHOOOOO! HE IS RIDING A MOTORBIKE!", -186},
        {0, 0, ":: ZAFFA IS DRAWING ::", 36 + 46 + 224},
        {25000, 0, ":: ZAFFA IS DRAWING ::", 36 + 46 + 224},         // slot 5 of 5 lines
        {35000, 4, ":: PIXO IS DOING SOMETHING ::", 36 + 25 + 224},  // slot 7 of 7 lines
        {30000, 3, ":: DRUMEL IS TRACKING ::", 36 + 40 + 224},       // slot 6 of 6 lines
        {2000, 5, ":: ZUMBALO ::", 109},
        {2000, -2, ":: ZUMBALO ::", 109},
        {2000, INT32_MAX, ":: ZUMBALO ::", 109},
        {2000, INT32_MIN, ":: ZUMBALO ::", 109},
    };
    for (const PlacementCase& c : cases) {
        TickerPlacement placed = PlaceTickerLine(c.elapsed, c.tune);
        EXPECT_STREQ(placed.line, c.line) << "elapsed " << c.elapsed << ", tune " << c.tune;
        EXPECT_EQ(placed.x, c.x) << "elapsed " << c.elapsed << ", tune " << c.tune;
    }
}

// The double computation in its stated order must equal exact integer arithmetic for every
// phase and every line length the lists can hold.
TEST(TickerPlacement, DoubleComputationMatchesIntegerArithmetic) {
    for (int length = 1; length <= 37; ++length) {
        std::string line(static_cast<size_t>(length), 'A');
        for (int32_t phase = 0; phase < 5000; ++phase) {
            int32_t rest = (224 - 6 * length) / 2;
            int32_t expected = rest;
            if (phase < 1000) {
                expected = (1000 * rest + 224 * (1000 - phase)) / 1000;
            } else if (phase > 4000) {
                expected = (1000 * rest - 224 * (phase - 4000)) / 1000;
            }
            // Only the length matters for the position: compare against a real line of it.
            for (int tune = -1; tune < 5; ++tune) {
                const char* const* lines = tune < 0 ? defaultTickerLines : tuneTickerLines[tune].lines;
                int count = tune < 0 ? defaultTickerLineCount : tuneTickerLines[tune].count;
                for (int slot = 0; slot < count; ++slot) {
                    if (static_cast<int>(std::strlen(lines[slot])) != length) {
                        continue;
                    }
                    uint32_t elapsed = static_cast<uint32_t>(slot) * 5000u + static_cast<uint32_t>(phase);
                    ASSERT_EQ(PlaceTickerLine(elapsed, tune).x, 36 + expected)
                        << "length " << length << " phase " << phase;
                }
            }
        }
    }
}

TEST(TickerPlacement, ElapsedTimesBeyondTheSignedRangeStayInTheCycle) {
    const uint32_t times[] = {0x7FFFFFFFu, 0x80000000u, 0xC0000000u, 0xFFFFFFFFu};
    for (uint32_t elapsed : times) {
        uint32_t slot = elapsed / 5000u;
        int32_t phase = static_cast<int32_t>(elapsed % 5000u);
        TickerPlacement placed = PlaceTickerLine(elapsed, -1);
        EXPECT_STREQ(placed.line, defaultTickerLines[slot % 11]) << elapsed;
        EXPECT_GE(placed.x, 36 - 224) << elapsed;
        EXPECT_LE(placed.x, 36 + 224 + 109) << elapsed;
        if (phase >= 1000 && phase <= 4000) {
            EXPECT_EQ(placed.x, 36 + (224 - 6 * int32_t(std::strlen(placed.line))) / 2) << elapsed;
        }
    }
}

TEST(TickerLines, ListsHaveTheirLengthsAndKeepTheBandLimits) {
    EXPECT_EQ(defaultTickerLineCount, 11);
    const int tuneLengths[] = {5, 6, 5, 6, 7};
    for (int tune = 0; tune < 5; ++tune) {
        EXPECT_EQ(tuneTickerLines[tune].count, tuneLengths[tune]) << tune;
    }
    auto check = [](const char* line) {
        size_t length = std::strlen(line);
        EXPECT_GE(length, 1u) << line;
        EXPECT_LE(length, 37u) << line;
        for (const char* p = line; *p; ++p) {
            char c = *p;
            bool lowerInSet = std::memchr(fontCharset, c, static_cast<size_t>(fontCharsetLength)) != nullptr;
            bool upper = c >= 'A' && c <= 'Z';
            EXPECT_TRUE(c == ' ' || upper || (lowerInSet && !(c >= 'a' && c <= 'z'))) << "'" << c << "' in " << line;
        }
    };
    for (int i = 0; i < defaultTickerLineCount; ++i) {
        check(defaultTickerLines[i]);
    }
    for (int tune = 0; tune < 5; ++tune) {
        for (int i = 0; i < tuneTickerLines[tune].count; ++i) {
            check(tuneTickerLines[tune].lines[i]);
        }
    }
    EXPECT_STREQ(defaultTickerLines[0], ":: ZUMBALO ::");
    EXPECT_STREQ(defaultTickerLines[10], "- XXX -");
    EXPECT_STREQ(tuneTickerLines[4].lines[6], "WHY NOT PLAYING THESE MUSICS AGAIN?:)");
}

TEST(TickerBand, IsTheWhiteStripUnderTheText) {
    EXPECT_EQ(tickerBand.left, 36);
    EXPECT_EQ(tickerBand.top, 367);
    EXPECT_EQ(tickerBand.right, 260);
    EXPECT_EQ(tickerBand.bottom, 384);
}

}  // namespace
