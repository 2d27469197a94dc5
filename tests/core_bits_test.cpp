// Bit input and Huffman decoding tables.
#include <gtest/gtest.h>

#include <cstring>
#include <random>

#include "tests/core_builder.h"
#include "unpack/unpack.h"

using namespace core_test;

namespace {

class BitInputTest : public ::testing::Test {
protected:
    void SetUp() override { ClearUnpackState(); }

    // Makes `packed` the entry's packed data and does the first fill.
    void Feed(const Bytes& packed) {
        SetInput(packed);
        unpackState.inputPos = 0;
        unpackState.bitOffset = 0;
        RefillInput(true);
    }
    void Bits(const std::string& bits) {
        BitWriter w;
        for (char c : bits) w.Put(c == '1', 1);
        Bytes b = w.Finish();
        b.resize(b.size() + 4, 0);
        Feed(b);
    }
};

}  // namespace

TEST_F(BitInputTest, PeekSkipAndRead) {
    Feed({0xA5, 0x3C, 0xF0, 0x0F});
    EXPECT_EQ(PeekBits16(), 0xA53C);
    SkipBits(0);
    EXPECT_EQ(PeekBits16(), 0xA53C);
    SkipBits(3);  // 1010 0101 0011 1100 1111 -> from bit 3
    EXPECT_EQ(unpackState.inputPos, 0u);
    EXPECT_EQ(unpackState.bitOffset, 3u);
    EXPECT_EQ(PeekBits16(), 0x29E7);
    SkipBits(13);
    EXPECT_EQ(unpackState.inputPos, 2u);
    EXPECT_EQ(unpackState.bitOffset, 0u);
    EXPECT_EQ(ReadBits(4), 0xFu);
    EXPECT_EQ(ReadBits(16), 0x00F0u);
    EXPECT_EQ(unpackState.inputPos, 4u);
    EXPECT_EQ(unpackState.bitOffset, 4u);
}

TEST_F(BitInputTest, FirstFillLeavesTheRestOfTheBuffer) {
    std::memset(unpackState.inputBuffer, 0x77, kInputBufferSize);
    Feed(Bytes(3000, 0x11));
    EXPECT_EQ(unpackState.validBytes, 3000u);
    EXPECT_EQ(unpackState.inputPos, 0u);
    EXPECT_EQ(unpackState.inputBuffer[2999], 0x11);
    EXPECT_EQ(unpackState.inputBuffer[3000], 0x77);
    EXPECT_EQ(unpackState.inputBuffer[8191], 0x77);
}

TEST_F(BitInputTest, RefillMovesTheLast32Bytes) {
    Bytes packed(8192 + 100);
    for (size_t i = 0; i < packed.size(); ++i) packed[i] = static_cast<unsigned char>(i * 13 + i / 256);
    Feed(packed);
    EXPECT_EQ(unpackState.validBytes, 8192u);
    unpackState.inputPos = 8170;
    unpackState.bitOffset = 5;
    uint16_t before = PeekBits16();
    RefillInput(false);
    EXPECT_EQ(unpackState.inputPos, 10u);
    EXPECT_EQ(unpackState.bitOffset, 5u);
    EXPECT_EQ(PeekBits16(), before);
    EXPECT_EQ(unpackState.inputBuffer[10], packed[8170]);
    EXPECT_EQ(unpackState.inputBuffer[32], packed[8192]);
    EXPECT_EQ(unpackState.inputBuffer[131], packed[8291]);
    EXPECT_EQ(unpackState.validBytes, 132u);
    EXPECT_EQ(unpackState.inputEnd, 132u);

    // Nothing left to read: validBytes drops to the reduced position; the real data end moves
    // back with the bytes.
    unpackState.inputPos = 8180;
    unpackState.inputEnd = 8185;
    RefillInput(false);
    EXPECT_EQ(unpackState.inputPos, 20u);
    EXPECT_EQ(unpackState.validBytes, 20u);
    EXPECT_EQ(unpackState.inputEnd, 25u);
}

TEST_F(BitInputTest, TableWithLengths122) {
    uint8_t lengths[3] = {1, 2, 2};
    DecodeTable& t = unpackState.mainTable;
    BuildDecodeTable(lengths, t, 3);
    EXPECT_EQ(t.symbolCount, 3u);
    EXPECT_EQ(t.limits[0], 0u);
    EXPECT_EQ(t.limits[1], 0x8000u);
    for (int l = 2; l <= 15; ++l) EXPECT_EQ(t.limits[l], 0xFFFFu) << l;
    EXPECT_EQ(t.firstIndex[1], 0u);
    EXPECT_EQ(t.firstIndex[2], 1u);
    EXPECT_EQ(t.firstIndex[3], 3u);

    struct Case {
        std::string bits;
        uint32_t symbol, consumed;
    } cases[] = {{"0", 0, 1}, {"10", 1, 2}, {"11", 2, 2}, {"1111111111111111", 2, 2}};
    for (const Case& c : cases) {
        Bits(c.bits);
        EXPECT_EQ(DecodeSymbol(t), c.symbol) << c.bits;
        EXPECT_EQ(unpackState.inputPos * 8 + unpackState.bitOffset, c.consumed) << c.bits;
    }
}

TEST_F(BitInputTest, TableWithFourLengthsOf2) {
    uint8_t lengths[4] = {2, 2, 2, 2};
    BuildDecodeTable(lengths, unpackState.distanceTable, 4);
    Bits("00011011");
    for (uint32_t s = 0; s < 4; ++s) EXPECT_EQ(DecodeSymbol(unpackState.distanceTable), s);
    EXPECT_EQ(unpackState.inputPos, 1u);
}

TEST_F(BitInputTest, CanonicalOrderAndOddTables) {
    // Codes of one length follow symbol order; symbols without a code are left out.
    uint8_t lengths[6] = {3, 0, 2, 3, 2, 3};
    DecodeTable& t = unpackState.repeatLengthTable;
    BuildDecodeTable(lengths, t, 6);
    // 2 -> 00, 4 -> 01, 0 -> 100, 3 -> 101, 5 -> 110; 111 is unused.
    Bits(
        "00"
        "01"
        "100"
        "101"
        "110");
    for (uint32_t s : {2u, 4u, 0u, 3u, 5u}) EXPECT_EQ(DecodeSymbol(t), s);

    // The unused code 111 lands at an index past the alphabet's codes: index 5 is below the
    // alphabet size, so it yields whatever that slot holds from before.
    t.symbols[5] = 4242;
    Bits("111");
    EXPECT_EQ(DecodeSymbol(t), 4242u);

    // An index at or beyond the alphabet size yields the first slot.
    uint8_t one[1] = {1};
    BuildDecodeTable(one, t, 1);
    t.symbols[0] = 17;
    Bits("1");
    EXPECT_EQ(DecodeSymbol(t), 17u);
    EXPECT_EQ(unpackState.inputPos * 8 + unpackState.bitOffset, 15u);  // no code of 1..14 bits fits
}

TEST_F(BitInputTest, ZeroFilledTableDecodesSlotZero) {
    DecodeTable table{};
    Bits("1010101010101010");
    EXPECT_EQ(DecodeSymbol(table), 0u);
    EXPECT_EQ(unpackState.inputPos * 8 + unpackState.bitOffset, 15u);
}

TEST_F(BitInputTest, LookupAgreesWithTheLimitsSearchForEveryValue) {
    // The lookup in front of the search must settle exactly what the search settles, and leave
    // to the search no prefix whose first value it settles within kQuickBits bits.
    std::mt19937 random(7);
    for (int round = 0; round < 60; ++round) {
        uint32_t count = round % 3 == 0 ? 19 : round % 3 == 1 ? 48 : 298;
        std::vector<uint8_t> lengths(count);
        int maxLength = 1 + round % 15;
        for (auto& l : lengths) l = static_cast<uint8_t>(random() % 4 == 0 ? 0 : 1 + random() % maxLength);
        DecodeTable t;
        std::memset(&t, 0xA5, sizeof t);
        BuildDecodeTable(lengths.data(), t, count);
        for (uint32_t v = 0; v < 0x10000; v += 2) {
            uint32_t q = v >> (16 - kQuickBits);
            uint32_t length = 15;
            for (uint32_t l = 1; l <= 14; ++l) {
                if (v < t.limits[l]) {
                    length = l;
                    break;
                }
            }
            if (t.quick[q] == 0) {
                // Left to the search only where the search goes beyond kQuickBits for the
                // prefix's first value.
                if (v == q << (16 - kQuickBits)) {
                    ASSERT_GT(length, kQuickBits) << round << " " << v;
                }
                continue;
            }
            ASSERT_EQ(t.quick[q] >> kQuickLengthShift, length) << round << " " << v;
            uint32_t index = ((v - t.limits[length - 1]) >> (16 - length)) + t.firstIndex[length];
            if (index >= t.symbolCount) index = 0;
            ASSERT_EQ(t.quick[q] & ((1u << kQuickLengthShift) - 1), t.symbols[index]) << round << " " << v;
        }
    }
}

TEST(DecodeTableBuild, MatchesTheCanonicalCodeAndKeepsTheSlotsBeyondIt) {
    // Every field against what the lengths define, built over a table whose slots hold earlier
    // values: the slots past the coded symbols keep them, and the lookup shows them where an
    // incomplete code reaches them.
    struct Case {
        const char* what;
        std::vector<uint8_t> lengths;
    };
    auto repeat = [](uint32_t n, uint8_t length) { return std::vector<uint8_t>(n, length); };
    std::vector<Case> cases = {
        {"no codes", repeat(298, 0)},
        {"one symbol of 1 bit",
         [] {
             std::vector<uint8_t> l(298, 0);
             l[200] = 1;
             return l;
         }()},
        {"one symbol of 15 bits",
         [] {
             std::vector<uint8_t> l(48, 0);
             l[47] = 15;
             return l;
         }()},
        {"one symbol in all", {3}},
        {"two symbols", {1, 1}},
        {"three symbols", {2, 0, 1}},
        {"five symbols", {3, 3, 2, 1, 3}},
        {"seven symbols", {0, 2, 2, 0, 2, 3, 3}},
        {"all of 15 bits", repeat(298, 15)},
        {"over-full", repeat(28, 1)},
        {"one length across the quarters", repeat(257, 9)},
        {"1 to 15 bits", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 15, 0, 0, 0}},
        {"15 down to 1 bits", {15, 15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0, 0, 0}},
        {"high bits ignored", {0x11, 0x21, 0xF0, 0x32}},
    };
    std::mt19937 random(11);
    for (uint32_t count : {19u, 28u, 48u, 257u, 298u, 297u, 6u}) {
        for (int round = 0; round < 6; ++round) {
            std::vector<uint8_t> l(count);
            uint32_t longest = 4 + static_cast<uint32_t>(random() % 12);
            for (auto& x : l) x = static_cast<uint8_t>(random() % 5 == 0 ? 0 : 1 + random() % longest);
            cases.push_back({"random", l});
        }
    }

    for (const Case& c : cases) {
        const auto count = static_cast<uint32_t>(c.lengths.size());
        SCOPED_TRACE(std::string(c.what) + " of " + std::to_string(count));
        DecodeTable t;
        std::memset(&t, 0xA5, sizeof t);
        for (uint32_t k = 0; k < kMainSymbols; ++k) t.symbols[k] = 3000 + k;
        BuildDecodeTable(c.lengths.data(), t, count);

        std::vector<uint32_t> coded;
        uint32_t lengthCount[16] = {};
        for (uint32_t length = 1; length <= 15; ++length) {
            for (uint32_t s = 0; s < count; ++s) {
                if ((c.lengths[s] & 15) == length) coded.push_back(s);
            }
        }
        for (uint32_t s = 0; s < count; ++s) lengthCount[c.lengths[s] & 15]++;
        EXPECT_EQ(t.symbolCount, count);
        for (uint32_t k = 0; k < kMainSymbols; ++k) {
            ASSERT_EQ(t.symbols[k], k < coded.size() ? coded[k] : 3000 + k) << k;
        }
        // A limit is the left-aligned end of the codes up to its length: the sum of 2^(16 - l)
        // over the codes of l bits, l up to the length, at most 0xFFFF.
        EXPECT_EQ(t.limits[0], 0u);
        EXPECT_EQ(t.firstIndex[0], 0u);
        uint32_t end = 0, shorter = 0;
        for (uint32_t length = 1; length <= 15; ++length) {
            end += lengthCount[length] << (16 - length);
            EXPECT_EQ(t.limits[length], end > 0xFFFF ? 0xFFFFu : end) << length;
            EXPECT_EQ(t.firstIndex[length], shorter) << length;
            shorter += lengthCount[length];
        }
        for (uint32_t q = 0; q < (1u << kQuickBits); ++q) {
            uint32_t v = q << (16 - kQuickBits);
            uint32_t length = 1;
            while (length < 15 && v >= t.limits[length]) ++length;
            uint32_t expected = 0;
            if (length <= kQuickBits) {
                uint32_t index = ((v - t.limits[length - 1]) >> (16 - length)) + t.firstIndex[length];
                expected = length << kQuickLengthShift | t.symbols[index < count ? index : 0];
            }
            ASSERT_EQ(t.quick[q], expected) << q;
        }
    }
}
