// LZ decoding into the window: literals, the match kinds with their lengths and distances, the
// distance ring, flushes into the output and the state that solid entries go on from.
#include <gtest/gtest.h>

#include <functional>
#include <random>

#include "tests/core_builder.h"
#include "unpack/unpack.h"

using namespace core_test;

namespace {

struct LzCase {
    const char* what;
    std::function<void(StreamWriter&)> symbols;  // after the LZ table block
    uint32_t unpSize;
    Bytes expected;  // the whole output buffer
    uint32_t expectedCount;
    int32_t lastLength;
    uint32_t lastDistance;
    std::vector<uint32_t> ring;  // recentDistances, slot 0..3
    uint32_t recentCount;
};

Bytes Text(const std::string& s) { return BytesOf(s); }

Bytes Concat(std::initializer_list<Bytes> parts) {
    Bytes all;
    for (const Bytes& p : parts) Append(all, p);
    return all;
}

void Literals(StreamWriter& w, const std::string& s) {
    for (unsigned char c : s) w.Literal(c);
}

using Model = LzModel;

// Runs one non-solid entry made of the LZ table block and `symbols`.
void RunCase(UnpackHarness& h, const LzCase& c) {
    StreamWriter w;
    w.LzTables();
    c.symbols(w);
    h.Run(w.Finish(), c.unpSize);
}

}  // namespace

TEST(LzDecoding, WorkedExamples) {
    const LzCase cases[] = {
        {"n literals fill UNP_SIZE exactly",
         [](StreamWriter& w) { Literals(w, "literal!"); },
         8,
         Text("literal!"),
         8,
         0,
         0,
         {0, 0, 0, 0},
         0},
        {"literal then length 5 at distance 1",
         [](StreamWriter& w) {
             w.Literal(0x61);
             w.LongMatch(5, 1);
         },
         6,
         Bytes(6, 0x61),
         6,
         5,
         1,
         {1, 0, 0, 0},
         1},
        {"256 repeats the last match and pushes its distance again",
         [](StreamWriter& w) {
             Literals(w, "abc");
             w.LongMatch(4, 3);
             w.RepeatLast();
         },
         11,
         Text("abcabcabcab"),
         11,
         4,
         3,
         {3, 3, 0, 0},
         2},
        {"256 right after a reset copies nothing and pushes 0",
         [](StreamWriter& w) {
             w.RepeatLast();
             Literals(w, "xy");
         },
         2,
         Text("xy"),
         2,
         0,
         0,
         {0, 0, 0, 0},
         1},
        {"261 with extra bits 00 is length 2 at distance 1",
         [](StreamWriter& w) {
             w.Literal('z');
             w.ShortMatch(0, 0);
         },
         3,
         Text("zzz"),
         3,
         2,
         1,
         {1, 0, 0, 0},
         1},
        {"268 with extra bits 111111 is at distance 256",
         [](StreamWriter& w) {
             w.Literal('q');
             w.ShortMatch(7, 63);
             w.Literal('r');
         },
         4,
         Concat({Text("q"), Bytes(2, 0), Text("r")}),
         4,
         2,
         256,
         {256, 0, 0, 0},
         1},
        {"short distances cover 1-4, 5-8, 9-16, 17-32, 33-64, 65-128, 129-192, 193-256",
         [](StreamWriter& w) {
             for (uint32_t k = 0; k < 8; ++k) w.ShortMatch(k, 0);
         },
         16,
         Bytes(16, 0),
         16,
         2,
         193,
         {33, 65, 129, 193},
         8},
        {"length code 27, extra 11111: 258 below distance 8192",
         [](StreamWriter& w) {
             w.Match(27, 31, 25, 2046);
             w.Literal('!');
         },  // 6144 + 1 + 2046
         259,
         Concat({Bytes(258, 0), Text("!")}),
         259,
         258,
         8191,
         {8191, 0, 0, 0},
         1},
        {"... 259 at distance 8192",
         [](StreamWriter& w) {
             w.Match(27, 31, 25, 2047);
             w.Literal('!');
         },
         260,
         Concat({Bytes(259, 0), Text("!")}),
         260,
         259,
         8192,
         {8192, 0, 0, 0},
         1},
        {"... 260 at distance 262144",
         [](StreamWriter& w) {
             w.Match(27, 31, 35, 65535);
             w.Literal('!');
         },
         261,
         Concat({Bytes(260, 0), Text("!")}),
         261,
         260,
         262144,
         {262144, 0, 0, 0},
         1},
        {"distance code 47 with all extra bits set is 1,048,576",
         [](StreamWriter& w) {
             w.Literal('m');
             w.Match(0, 0, 47, 65535);
         },
         6,
         Concat({Text("m"), Bytes(5, 0)}),
         6,
         5,
         1048576,
         {1048576, 0, 0, 0},
         1},
        {"a 269 inside an entry reads a new table block and decoding goes on",
         [](StreamWriter& w) {
             w.Literal('a');
             w.TableSwitch();
             w.LzTables();
             w.Literal('b');
         },
         2,
         Text("ab"),
         2,
         0,
         0,
         {0, 0, 0, 0},
         0},
        {"a last match past UNP_SIZE leaves the final flush unwritten",
         [](StreamWriter& w) {
             Literals(w, "ab");
             w.LongMatch(4, 2);
         },
         5,
         Bytes(5, 0),
         0,
         4,
         2,
         {2, 0, 0, 0},
         1},
        {"UNP_SIZE 0 runs no pass", [](StreamWriter& w) { Literals(w, "never"); }, 0, {}, 0, 0, 0, {0, 0, 0, 0}, 0},
    };
    for (const LzCase& c : cases) {
        SCOPED_TRACE(c.what);
        UnpackHarness h;
        RunCase(h, c);
        EXPECT_EQ(h.Output(), c.expected);
        EXPECT_EQ(h.outputCount, c.expectedCount);
        EXPECT_LT(h.bytesLeftAfter, 0);
        EXPECT_FALSE(unpackState.inputOverrun);
        EXPECT_EQ(unpackState.lastLength, c.lastLength);
        EXPECT_EQ(unpackState.lastDistance, c.lastDistance);
        EXPECT_EQ(std::vector<uint32_t>(unpackState.recentDistances, unpackState.recentDistances + 4), c.ring);
        EXPECT_EQ(unpackState.recentCount, c.recentCount);
    }
}

TEST(LzDecoding, LiteralsEndWithBytesLeftMinusOne) {
    UnpackHarness h;
    StreamWriter w;
    w.LzTables();
    Literals(w, "abcd");
    h.Run(w.Finish(), 4);
    EXPECT_EQ(h.bytesLeftAfter, -1);
    EXPECT_EQ(unpackState.writePos, 4u);
    EXPECT_EQ(unpackState.flushedPos, 4u);
}

TEST(LzDecoding, RecentDistances) {
    // After three matches at 10, 20 and 30, 257..260 take 30, 20, 10 and the unpushed slot (0).
    struct Case {
        std::vector<uint32_t> which;  // the recent-match symbols, 1 = 257
        std::vector<uint32_t> distances;
    } cases[] = {
        {{1}, {30}},        {{2}, {20}},        {{3}, {10}},
        {{4}, {0}},         {{1, 2}, {30, 30}},  // each pushes its distance in turn
        {{3, 1}, {10, 10}}, {{4, 4}, {0, 10}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.which));
        Model m;
        for (uint32_t i = 0; i < 40; ++i) m.Literal(static_cast<unsigned char>(i + 1));
        for (uint32_t d : {10u, 20u, 30u}) m.Match(3, d);
        for (size_t i = 0; i < c.which.size(); ++i) {
            m.w.RecentMatch(c.which[i], 0, 0);  // length code 0: 2 bytes (no bonus below 257)
            m.Copy(2, c.distances[i]);
        }
        UnpackHarness h;
        h.Run(m.w.Finish(), static_cast<uint32_t>(m.out.size()));
        EXPECT_EQ(h.Output(), m.out);
        EXPECT_EQ(unpackState.lastDistance, c.distances.back());
        EXPECT_EQ(unpackState.recentCount, 3 + c.which.size());
    }
}

TEST(LzDecoding, LengthBonusesByDistance) {
    struct Case {
        bool recent;        // 257 with the distance pushed just before, else 270..297
        uint32_t distance;  // of that match
        uint32_t length;    // decoded from length code 0, plus the bonus
    } cases[] = {
        {true, 256, 2},  {true, 257, 3},  {true, 8191, 3},  {true, 8192, 4},  {true, 262143, 4},  {true, 262144, 5},
        {false, 256, 3}, {false, 257, 3}, {false, 8191, 3}, {false, 8192, 4}, {false, 262143, 4}, {false, 262144, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.recent) + " " + std::to_string(c.distance));
        Model m;
        m.Literal('a');
        if (c.recent) {
            m.Match(5, c.distance);  // pushes the distance
            m.w.RecentMatch(1, 0, 0);
        } else {
            m.Match(5, 1);
            m.w.LongMatch(3, c.distance);
        }
        m.Copy(c.length, c.distance);
        m.Literal('!');
        UnpackHarness h;
        h.Run(m.w.Finish(), static_cast<uint32_t>(m.out.size()));
        EXPECT_EQ(static_cast<uint32_t>(unpackState.lastLength), c.length);
        EXPECT_EQ(unpackState.lastDistance, c.distance);
        EXPECT_EQ(h.Output(), m.out);  // the literal after the match lands where the length says
    }
}

TEST(LzDecoding, OverlappingCopiesRepeatTheLastBytes) {
    UnpackHarness h;
    StreamWriter w;
    w.LzTables();
    Literals(w, "xyz");
    w.LongMatch(10, 3);
    w.LongMatch(7, 2);
    h.Run(w.Finish(), 20);
    EXPECT_EQ(h.Output(), Text("xyzxyzxyzxyzxzxzxzxz"));
}

TEST(LzDecoding, MatchesAcrossTheWindowEnd) {
    // Fill the window up to 5 bytes before its end, then copy matches whose source or
    // destination runs over the end, and one at the full window distance.
    Model m;
    for (uint32_t i = 0; i < 300; ++i) m.Literal(static_cast<unsigned char>((i * 37) ^ (i >> 3)));
    while (m.out.size() + 256 <= 0x100000 - 5) m.Match(256, 299);
    m.Match(static_cast<uint32_t>(0x100000 - 5 - m.out.size()), 299);
    ASSERT_EQ(m.out.size(), 0x100000u - 5);
    m.Match(12, 200000);   // destination wraps
    m.Match(20, 10);       // source and destination just past the end
    m.Match(30, 40);       // source before the end, destination after it
    m.Match(9, 0x100000);  // each byte onto itself
    m.Literal('e');
    UnpackHarness h;
    h.Run(m.w.Finish(), static_cast<uint32_t>(m.out.size()));
    EXPECT_EQ(h.outputCount, m.out.size());
    EXPECT_TRUE(h.Output() == m.out);
}

TEST(LzDecoding, SourcesBeyondTheWritePosition) {
    // A match whose distance exceeds the write position reads the far end of the window: the
    // reset's zeros before the window has been written round, history after. Every distance from
    // just past the write position on, and those up to the full window, with short and long
    // lengths, in both loops; the bytes before are random, so a source off by any amount shows.
    struct Case {
        const char* what;
        uint32_t before;  // bytes written before the matches
        bool solid;       // the matches in a second, solid entry after those bytes
    };
    const Case cases[] = {
        {"before the window is written round", 2000, false},
        {"wrapped since the last flush", 0x100000 + 3000, false},
        {"written round, in the next solid entry", 0x100000 + 3000, true},
    };
    const uint32_t lengths[] = {3, 5, 16, 17, 31, 32, 33, 47, 100, 255};
    for (const Case& c : cases) {
        Model m;
        std::mt19937 random(c.before);
        for (uint32_t i = 0; i < c.before; ++i) m.Literal(static_cast<unsigned char>(random()));
        Bytes first;
        if (c.solid) {
            first = m.w.Finish();
            m.w = StreamWriter();
        }
        const size_t start = c.solid ? m.out.size() : 0;
        auto writePos = [&] { return static_cast<uint32_t>(m.out.size() % 0x100000); };
        for (uint32_t ahead = 1; ahead <= 700; ++ahead) {
            uint32_t distance = writePos() + ahead;
            uint32_t bonus = (distance >= 0x2000) + (distance >= 0x40000);
            m.Match(lengths[ahead % 10] + bonus, distance);
        }
        for (uint32_t k = 0; k <= 40; ++k) m.Match(lengths[k % 10] + 2, 0x100000 - k);
        m.Literal('e');
        const Bytes expected(m.out.begin() + static_cast<std::ptrdiff_t>(start), m.out.end());
        for (DecoderPath path : {DecoderPath::Reference, DecoderPath::Fast}) {
            SCOPED_TRACE(std::string(c.what) + (path == DecoderPath::Reference ? ", reference" : ", fast"));
            SetDecoderPath(path);
            UnpackHarness h;
            if (c.solid) h.Run(first, c.before, false, false);
            h.Run(m.w.Finish(), static_cast<uint32_t>(expected.size()), c.solid);
            EXPECT_EQ(h.outputCount, expected.size());
            EXPECT_TRUE(h.Output() == expected);
        }
        SetDecoderPath(DecoderPath::Fast);
    }
}

TEST(LzDecoding, LargeEntryFlushesDuringDecodingAndWraps) {
    // 1,200,000 bytes: the first flush comes when more than 1,048,306 bytes are pending, the
    // final one holds bytes on both sides of the window's end.
    const uint32_t size = 1200000;
    Bytes data(size);
    for (uint32_t i = 0; i < size; ++i) data[i] = static_cast<unsigned char>(i * 7 + i / 251);
    StreamWriter w;
    w.LzTables();
    for (unsigned char b : data) w.Literal(b);
    UnpackHarness h;
    h.Run(w.Finish(), size);
    EXPECT_EQ(h.outputCount, size);
    EXPECT_TRUE(h.Output() == data);
    EXPECT_EQ(unpackState.writePos, size - 0x100000);
    EXPECT_EQ(unpackState.flushedPos, unpackState.writePos);
}

TEST(LzDecoding, EntryNotWantedAdvancesTheWindowForTheNextSolidEntry) {
    UnpackHarness h;
    StreamWriter first;
    first.LzTables();
    Literals(first, "shared prefix");
    h.outputCount = 4321;
    h.Run(first.Finish(), 13, false, false);
    EXPECT_EQ(h.outputCount, 4321u);  // untouched
    EXPECT_EQ(unpackState.writePos, 13u);
    EXPECT_EQ(unpackState.flushedPos, 13u);

    // The solid entry reads no table block and copies from the first entry's bytes.
    StreamWriter second;
    second.LongMatch(6, 13);
    Literals(second, "!");
    h.Run(second.Finish(), 7, true, true);
    EXPECT_EQ(h.Output(), Text("shared!"));
    EXPECT_EQ(h.outputCount, 7u);
}

TEST(LzDecoding, TrailingTablesAreInForceInTheNextSolidEntry) {
    UnpackHarness h;
    StreamWriter first;
    first.LzTables();
    Literals(first, "ab");
    // After the last byte: a table switch and a table block where literal 'c' is the only
    // one-bit code (and 'd' the other).
    first.TableSwitch();
    std::vector<std::pair<uint32_t, uint32_t>> lengths;
    for (uint32_t i = 0; i < 374; ++i) lengths.emplace_back(i == 'c' || i == 'd' ? 1 : 0, 0);
    first.TableBlock(false, false, 0, std::vector<uint8_t>(19, 5), lengths);
    Bytes packed = first.Finish();
    packed.resize(packed.size() + 5, 0);  // so the trailing check sees five valid bytes
    h.Run(packed, 2);
    EXPECT_EQ(h.Output(), Text("ab"));

    // The next entry: bits 0 1 1 0 are c d d c under the new code.
    BitWriter bits;
    bits.Put(0b0110, 4);
    h.Run(bits.Finish(), 4, true);
    EXPECT_EQ(h.Output(), Text("cddc"));
}

TEST(LzDecoding, NonSolidEntryResetsTheDecoder) {
    UnpackHarness h;
    StreamWriter first;
    first.LzTables();
    Literals(first, "abc");
    first.LongMatch(3, 3);
    h.Run(first.Finish(), 6);
    ASSERT_EQ(unpackState.recentCount, 1u);

    // Not solid: the window is cleared, so distance 3 reaches before the entry and reads zeros.
    StreamWriter second;
    second.LzTables();
    second.RepeatLast();  // lastLength is 0 again: nothing
    second.LongMatch(3, 3);
    h.Run(second.Finish(), 3);
    EXPECT_EQ(h.Output(), Bytes(3, 0));
    EXPECT_EQ(unpackState.recentCount, 2u);
    EXPECT_EQ(unpackState.recentDistances[0], 0u);
    EXPECT_EQ(unpackState.recentDistances[1], 3u);
}

TEST(LzDecoding, TheResetWindowReadsAsZerosUntilWritten) {
    // The harness window starts as 0xCC, not zeros: whatever a match reads before the bytes
    // written since the reset must come out as the reset's zeros, and history as history.
    for (DecoderPath path : {DecoderPath::Reference, DecoderPath::Fast}) {
        SetDecoderPath(path);
        SCOPED_TRACE(path == DecoderPath::Reference ? "reference" : "fast");

        // Distance 0 from the empty ring: each byte copied onto itself.
        UnpackHarness fresh;
        StreamWriter zero;
        zero.LzTables();
        Literals(zero, "a");
        zero.RecentMatch(4, 0, 0);  // the fourth most recent distance: 0, length 2
        fresh.Run(zero.Finish(), 3);
        EXPECT_EQ(fresh.Output(), Concat({Text("a"), Bytes(2, 0)}));

        // Distance 0 again once a far reach has written the zeros: the bytes just past the
        // match before it, in each of its copy forms, are read where they stand and must still
        // be the zeros.
        struct Before {
            uint32_t length, distance;
        };
        for (Before b : {Before{3, 20}, Before{16, 40}, Before{31, 40}, Before{33, 20}, Before{100, 30}, Before{9, 8},
                         Before{5, 1}}) {
            SCOPED_TRACE("distance 0 after " + std::to_string(b.length) + " at " + std::to_string(b.distance));
            Model m;
            std::mt19937 random(b.length);
            for (uint32_t i = 0; i < 300; ++i) m.Literal(static_cast<unsigned char>(1 + random() % 255));
            m.Match(5, 1000);  // before the entry: the zeros are written
            m.Match(b.length, b.distance);
            m.w.RecentMatch(3, 0, 0);  // the third most recent distance, never set: 0, length 2
            m.Copy(2, 0);
            m.Literal('e');
            UnpackHarness h;
            h.Run(m.w.Finish(), static_cast<uint32_t>(m.out.size()));
            EXPECT_EQ(h.Output(), m.out);
        }

        // A solid entry reaching back before the first entry's bytes.
        UnpackHarness solid;
        StreamWriter first;
        first.LzTables();
        Literals(first, "abc");
        solid.Run(first.Finish(), 3);
        StreamWriter second;
        second.LongMatch(5, 6);
        solid.Run(second.Finish(), 5, true);
        EXPECT_EQ(solid.Output(), Concat({Bytes(3, 0), Text("ab")}));

        // After the window has been written all round, the same far reach reads history.
        UnpackHarness wrapped;
        StreamWriter big;
        big.LzTables();
        Bytes history(0x100000 + 10);
        for (size_t i = 0; i < history.size(); ++i) history[i] = static_cast<unsigned char>(i * 7 + 1);
        for (unsigned char b : history) big.Literal(b);
        wrapped.Run(big.Finish(), static_cast<uint32_t>(history.size()), false, false);
        StreamWriter far;
        far.LongMatch(5, 200);
        wrapped.Run(far.Finish(), 5, true);
        EXPECT_EQ(wrapped.Output(), Bytes(history.end() - 200, history.end() - 195));
    }
    SetDecoderPath(DecoderPath::Fast);
}
