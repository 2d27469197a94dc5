// Reading the code tables of a table block, and the tables after the end of an entry.
#include <gtest/gtest.h>

#include <cstring>

#include "tests/core_builder.h"
#include "unpack/unpack.h"

using namespace core_test;

namespace {

using Symbols = std::vector<std::pair<uint32_t, uint32_t>>;
const std::vector<uint8_t> kFlatBitLengths(19, 5);

Symbols Repeat(uint32_t symbol, uint32_t times) { return Symbols(times, {symbol, 0}); }

Symbols Join(std::initializer_list<Symbols> parts) {
    Symbols all;
    for (const Symbols& p : parts) all.insert(all.end(), p.begin(), p.end());
    return all;
}

// Feeds one table block (plus a few spare bytes) and reads it; returns the bits it took.
uint64_t ReadBlock(bool audio, bool keep, uint32_t channels, const Symbols& symbols, uint64_t* written = nullptr,
                   const std::vector<uint8_t>& bitLengths = kFlatBitLengths) {
    StreamWriter w;
    w.TableBlock(audio, keep, channels, bitLengths, symbols);
    if (written) *written = w.bits.BitCount();
    Bytes bytes = w.Finish();
    bytes.resize(bytes.size() + 8, 0);
    // Keep the state the test set up; feed only the input.
    UnpackState saved = unpackState;
    FeedInput(bytes);
    UnpackState fed = unpackState;
    unpackState = saved;
    unpackState.io = fed.io;
    std::memcpy(unpackState.inputBuffer, fed.inputBuffer, sizeof fed.inputBuffer);
    unpackState.inputPos = 0;
    unpackState.bitOffset = 0;
    unpackState.validBytes = fed.validBytes;
    unpackState.inputEnd = fed.inputEnd;
    ReadCodeTables();
    return BitPosition();
}

class CodeTablesTest : public ::testing::Test {
protected:
    void SetUp() override { ClearUnpackState(); }
};

}  // namespace

TEST_F(CodeTablesTest, AbsoluteLzLengths) {
    std::memset(unpackState.storedLengths, 7, sizeof unpackState.storedLengths);
    Symbols symbols = Join({Repeat(1, 2), Repeat(0, 296), Repeat(1, 2), Repeat(0, 46), Repeat(2, 4), Repeat(0, 24)});
    uint64_t written = 0;
    EXPECT_EQ(ReadBlock(false, false, 0, symbols, &written), written);
    EXPECT_FALSE(unpackState.audioMode);
    EXPECT_EQ(unpackState.storedLengths[0], 1);
    EXPECT_EQ(unpackState.storedLengths[1], 1);
    EXPECT_EQ(unpackState.storedLengths[2], 0);
    EXPECT_EQ(unpackState.storedLengths[298], 1);
    EXPECT_EQ(unpackState.storedLengths[346], 2);
    EXPECT_EQ(unpackState.storedLengths[373], 0);
    // Positions past the block's 374 were cleared with the keep flag 0 and stay so.
    EXPECT_EQ(unpackState.storedLengths[374], 0);
    EXPECT_EQ(unpackState.storedLengths[1027], 0);
    EXPECT_EQ(unpackState.mainTable.symbolCount, 298u);
    EXPECT_EQ(unpackState.mainTable.symbols[0], 0u);
    EXPECT_EQ(unpackState.mainTable.symbols[1], 1u);
    EXPECT_EQ(unpackState.mainTable.limits[1], 0xFFFFu);
    EXPECT_EQ(unpackState.distanceTable.symbolCount, 48u);
    EXPECT_EQ(unpackState.distanceTable.limits[1], 0xFFFFu);
    EXPECT_EQ(unpackState.repeatLengthTable.symbolCount, 28u);
    EXPECT_EQ(unpackState.repeatLengthTable.limits[2], 0xFFFFu);
    EXPECT_EQ(unpackState.repeatLengthTable.firstIndex[2], 0u);
}

TEST_F(CodeTablesTest, KeepFlagAddsToStoredLengths) {
    unpackState.storedLengths[0] = 15;
    unpackState.storedLengths[1] = 7;
    unpackState.storedLengths[2] = 4;
    unpackState.storedLengths[500] = 9;  // beyond an LZ block: kept
    Symbols symbols = Join({{{3, 0}, {0, 0}, {14, 0}}, Repeat(0, 371)});
    ReadBlock(false, true, 0, symbols);
    EXPECT_EQ(unpackState.storedLengths[0], 2);
    EXPECT_EQ(unpackState.storedLengths[1], 7);
    EXPECT_EQ(unpackState.storedLengths[2], 2);
    EXPECT_EQ(unpackState.storedLengths[500], 9);
}

TEST_F(CodeTablesTest, RunSymbols) {
    struct Case {
        const char* what;
        Symbols symbols;
        uint32_t position;
        std::vector<uint8_t> expected;
    } cases[] = {
        {"16 with 11 repeats six times", Join({{{5, 0}, {16, 3}}, Repeat(0, 367)}), 0, {5, 5, 5, 5, 5, 5, 5, 0}},
        {"16 with 00 repeats three times", Join({{{4, 0}, {16, 0}}, Repeat(0, 370)}), 0, {4, 4, 4, 4, 0}},
        {"16 first repeats 0", Join({{{16, 3}, {9, 0}}, Repeat(0, 367)}), 0, {0, 0, 0, 0, 0, 0, 9, 0}},
        {"17 with 111 writes ten zeros",
         Join({Repeat(3, 5), {{17, 7}}, Repeat(3, 359)}),
         4,
         {3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 3}},
        {"18 with 0 writes eleven zeros",
         Join({Repeat(3, 2), {{18, 0}}, Repeat(3, 361)}),
         1,
         {3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 3}},
        {"18 at 300 stops at the end", Join({Repeat(3, 300), {{18, 127}}}), 299, Bytes(75, 0)},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.what);
        ClearUnpackState();
        std::memset(unpackState.storedLengths, 8, sizeof unpackState.storedLengths);
        if (std::string(c.what) == "18 at 300 stops at the end") c.expected[0] = 3;
        uint64_t written = 0;
        EXPECT_EQ(ReadBlock(false, false, 0, c.symbols, &written), written);
        for (size_t i = 0; i < c.expected.size(); ++i) {
            EXPECT_EQ(unpackState.storedLengths[c.position + i], c.expected[i]) << c.position + i;
        }
    }
}

TEST_F(CodeTablesTest, LengthsTheSameWhereverTheInputRefills) {
    // A block read from the start of the buffer, and the same block placed so that the input
    // refills before it or at points within its lengths; once with bit-length codes of up to 15
    // bits, which the bit-length lookup leaves to the search.
    const std::vector<uint8_t> longBitLengths = {15, 15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0, 0, 0};
    Symbols symbols;
    for (uint32_t k = 0; symbols.size() < 330; ++k) symbols.push_back({k % 16, 0});
    symbols.push_back({16, 2});
    symbols.push_back({17, 5});
    symbols.push_back({3, 0});
    symbols.push_back({18, 9});
    symbols.push_back({1, 0});
    symbols.push_back({16, 1});
    symbols.push_back({0, 0});
    for (uint32_t k = 0; k < 4; ++k) symbols.push_back({7, 0});  // 374 lengths in all
    for (const auto& bitLengths : {kFlatBitLengths, longBitLengths}) {
        Symbols used = symbols;
        if (bitLengths[16] == 0) {
            // No run symbols in that code: absolute lengths only.
            used.resize(330);
            for (uint32_t k = 0; used.size() < 374; ++k) used.push_back({k % 16, 0});
        }
        ClearUnpackState();
        uint64_t written = 0;
        ASSERT_EQ(ReadBlock(false, false, 0, used, &written, bitLengths), written);
        std::vector<uint8_t> expected(unpackState.storedLengths, unpackState.storedLengths + kStoredLengths);
        for (uint32_t startBit : {8100u * 8, 8150u * 8 + 3, 8160u * 8 + 7, 8178u * 8 + 1, 8186u * 8 + 5}) {
            SCOPED_TRACE(startBit);
            StreamWriter w;
            for (uint32_t b = 0; b < startBit; b += 8) w.bits.Put(0x5A, startBit - b < 8 ? startBit - b : 8);
            w.TableBlock(false, false, 0, bitLengths, used);
            uint64_t end = w.bits.BitCount();
            Bytes bytes = w.Finish();
            bytes.resize(bytes.size() + 8, 0);
            FeedInput(bytes);
            unpackState.inputPos = startBit / 8;
            unpackState.bitOffset = startBit % 8;
            ReadCodeTables();
            EXPECT_EQ(std::vector<uint8_t>(unpackState.storedLengths, unpackState.storedLengths + kStoredLengths),
                      expected);
            // One refill moved the buffer on by all but its last 32 bytes.
            EXPECT_EQ(BitPosition() + (kInputBufferSize - 32) * 8, end);
        }
    }
}

TEST_F(CodeTablesTest, AudioChannels) {
    struct Case {
        uint32_t channels, currentBefore, currentAfter;
    } cases[] = {{4, 3, 3}, {2, 2, 0}, {2, 3, 0}, {2, 1, 1}, {1, 1, 0}, {3, 2, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.channels * 10 + c.currentBefore);
        ClearUnpackState();
        unpackState.currentChannel = c.currentBefore;
        for (DecodeTable& t : unpackState.audioTables) t.symbolCount = 1234;
        Symbols symbols;
        for (uint32_t ch = 0; ch < c.channels; ++ch) {
            Symbols one = Join({Repeat(0, ch), {{8, 0}}, Repeat(0, 256 - ch)});
            symbols.insert(symbols.end(), one.begin(), one.end());
        }
        uint64_t written = 0;
        EXPECT_EQ(ReadBlock(true, false, c.channels, symbols, &written), written);
        EXPECT_TRUE(unpackState.audioMode);
        EXPECT_EQ(unpackState.channelCount, c.channels);
        EXPECT_EQ(unpackState.currentChannel, c.currentAfter);
        for (uint32_t ch = 0; ch < 4; ++ch) {
            if (ch < c.channels) {
                EXPECT_EQ(unpackState.audioTables[ch].symbolCount, 257u);
                EXPECT_EQ(unpackState.audioTables[ch].symbols[0], ch);
                EXPECT_EQ(unpackState.storedLengths[257 * ch + ch], 8);
            } else {
                EXPECT_EQ(unpackState.audioTables[ch].symbolCount, 1234u);  // higher channels keep theirs
            }
        }
    }
}

TEST_F(CodeTablesTest, AudioBlockWithKeepFlagBuildsOnLzLengths) {
    ReadBlock(false, false, 0, Join({{{6, 0}, {2, 0}}, Repeat(0, 372)}));
    EXPECT_EQ(unpackState.channelCount, 0u);  // an LZ block leaves the channel count alone
    ReadBlock(true, true, 1, Join({{{0, 0}, {1, 0}}, Repeat(0, 255)}));
    EXPECT_EQ(unpackState.storedLengths[0], 6);
    EXPECT_EQ(unpackState.storedLengths[1], 3);
    // Audio symbol 1 now has the shortest code: 3 bits, first in the table.
    EXPECT_EQ(unpackState.audioTables[0].symbols[0], 1u);
    EXPECT_EQ(unpackState.audioTables[0].symbols[1], 0u);
    EXPECT_EQ(unpackState.channelCount, 1u);
}

TEST_F(CodeTablesTest, TablesHeaderUsesItsOwnBitLengths) {
    // A bit-length code where symbol 4 is the only one-bit code: 374 ones of it, in 374 bits.
    std::vector<uint8_t> bitLengths(19, 0);
    bitLengths[4] = 1;
    bitLengths[0] = 1;
    uint64_t written = 0;
    EXPECT_EQ(ReadBlock(false, false, 0, Repeat(4, 374), &written, bitLengths), written);
    EXPECT_EQ(written, 2u + 76u + 374u);
    EXPECT_EQ(unpackState.storedLengths[373], 4);
}

TEST_F(CodeTablesTest, TrailingTablesNeedFiveValidBytes) {
    // Make symbol 269 a one-bit code (bit 1) of the main table; every other symbol has no code.
    std::vector<uint8_t> lengths(374, 0);
    lengths[269] = 1;
    lengths[0] = 1;
    BuildDecodeTable(lengths.data(), unpackState.mainTable, 298);
    StreamWriter w;
    w.bits.Put(1, 1);
    w.TableBlock(false, false, 0, kFlatBitLengths, Join({{{2, 0}}, Repeat(0, 373)}));
    Bytes bytes = w.Finish();
    for (uint32_t spare : {5u, 4u}) {
        SCOPED_TRACE(spare);
        UnpackState saved = unpackState;
        std::memcpy(unpackState.inputBuffer + 100, bytes.data(), bytes.size());
        unpackState.inputPos = 100;
        unpackState.bitOffset = 0;
        unpackState.validBytes = 100 + spare;
        ReadTrailingTables();
        if (spare == 5) {
            EXPECT_EQ(unpackState.storedLengths[0], 2);
            EXPECT_EQ(BitPosition(), 800 + w.bits.BitCount());
        } else {
            EXPECT_EQ(unpackState.storedLengths[0], 0);
            EXPECT_EQ(BitPosition(), 800u);
        }
        unpackState = saved;
    }
}
