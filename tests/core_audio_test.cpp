// The multimedia delta decoder: prediction, error sums, weight adaptation, and audio blocks in
// the decoding loop.
#include <gtest/gtest.h>

#include <random>

#include "tests/core_builder.h"
#include "unpack/unpack.h"

using namespace core_test;

namespace {

class AudioTest : public ::testing::Test {
protected:
    void SetUp() override { ClearUnpackState(); }

    Bytes Decode(uint32_t symbol, int times) {
        Bytes out;
        for (int i = 0; i < times; ++i) out.push_back(static_cast<unsigned char>(DecodeAudioByte(symbol) & 0xFF));
        return out;
    }
};

}  // namespace

TEST_F(AudioTest, FreshChannelSeriesAndFirstAdaptation) {
    Bytes expected;
    for (int round = 0; round < 2; ++round) {
        for (int k = 1; k <= 16; ++k) expected.push_back(static_cast<unsigned char>(k * 0x10));
    }
    Bytes first = Decode(0xF0, 31);
    // The sums over all 32 bytes, seen by running the 32nd byte on a copy that does not adapt.
    UnpackState saved = unpackState;
    unpackState.audioChannels[0].byteCount = 0;
    first.push_back(static_cast<unsigned char>(DecodeAudioByte(0xF0) & 0xFF));
    const uint32_t sums[11] = {4096, 4592, 3600, 4112, 4080, 4112, 4080, 4112, 4080, 4592, 3600};
    for (int i = 0; i < 11; ++i) EXPECT_EQ(unpackState.audioChannels[0].errorSums[i], sums[i]) << i;
    unpackState = saved;

    EXPECT_EQ(DecodeAudioByte(0xF0) & 0xFF, 0x00);
    EXPECT_EQ(Bytes(first.begin(), first.begin() + 31), Bytes(expected.begin(), expected.begin() + 31));
    // Sums 2 and 10 tie at the minimum: the lower index wins and w1 is raised.
    const AudioChannelState& v = unpackState.audioChannels[0];
    EXPECT_EQ(v.weights[0], 1);
    for (int k = 1; k < 5; ++k) EXPECT_EQ(v.weights[k], 0);
    for (uint32_t s : v.errorSums) EXPECT_EQ(s, 0u);
    EXPECT_EQ(Decode(0xF0, 8), Bytes({0x12, 0x24, 0x36, 0x48, 0x5A, 0x6C, 0x7E, 0x90}));
}

TEST_F(AudioTest, ZerosStayZeroAndNeverAdapt) {
    EXPECT_EQ(Decode(0, 100), Bytes(100, 0));
    const AudioChannelState& v = unpackState.audioChannels[0];
    for (int32_t w : v.weights) EXPECT_EQ(w, 0);
    for (uint32_t s : v.errorSums) EXPECT_EQ(s, 0u);
    EXPECT_EQ(v.byteCount, 100u);
}

TEST_F(AudioTest, SecondChannelUsesTheDeltaOfTheByteBeforeIt) {
    unpackState.currentChannel = 0;
    EXPECT_EQ(DecodeAudioByte(0xF0) & 0xFF, 0x10);  // channel 0: 0 - 0xF0, a delta of +16
    EXPECT_EQ(unpackState.channelDelta, 16);
    unpackState.currentChannel = 1;
    EXPECT_EQ(DecodeAudioByte(0) & 0xFF, 0x00);
    const AudioChannelState& v = unpackState.audioChannels[1];
    for (int i = 0; i < 9; ++i) EXPECT_EQ(v.errorSums[i], 0u) << i;
    EXPECT_EQ(v.errorSums[9], 16u);
    EXPECT_EQ(v.errorSums[10], 16u);
    EXPECT_EQ(unpackState.audioChannels[0].byteCount, 1u);
    EXPECT_EQ(v.byteCount, 1u);

    // With w5 set, channel 1's prediction follows channel 0's last delta: P = 8 * 0 + 8 * 16.
    ClearUnpackState();
    DecodeAudioByte(0xF0);
    unpackState.currentChannel = 1;
    unpackState.audioChannels[1].weights[4] = 8;
    EXPECT_EQ(DecodeAudioByte(0) & 0xFF, 16);
}

TEST_F(AudioTest, AdaptationStepsAndWeightBounds) {
    // A symbol 0 on a still channel adds nothing to the sums, so the preset sums decide.
    struct Case {
        int weight;  // index 0..4
        int32_t before;
        int minimum;  // index of the one smallest sum, or -1 for all equal
        int32_t after;
    } cases[] = {
        {0, -16, 1, -17}, {0, -17, 1, -17}, {0, 15, 2, 16}, {0, 16, 2, 16}, {0, 5, -1, 5},
        {4, 3, 9, 2},     {4, 3, 10, 4},    {2, 0, 5, -1},  {3, 0, 8, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.weight * 100 + c.minimum);
        ClearUnpackState();
        AudioChannelState& v = unpackState.audioChannels[0];
        v.weights[c.weight] = c.before;
        for (uint32_t& s : v.errorSums) s = 100;
        if (c.minimum >= 0) v.errorSums[c.minimum] = 99;
        v.byteCount = 31;
        DecodeAudioByte(0);
        EXPECT_EQ(v.weights[c.weight], c.after);
        for (uint32_t s : v.errorSums) EXPECT_EQ(s, 0u);
    }
}

TEST_F(AudioTest, PreviousByteFullOrLowBitsGiveTheSameBytes) {
    std::mt19937 random(11);
    std::vector<uint32_t> symbols(5000);
    for (auto& s : symbols) s = random() % 4 == 0 ? random() % 256 : (random() % 9 + 252) % 256;
    auto run = [&](bool mask) {
        ClearUnpackState();
        Bytes out;
        for (size_t i = 0; i < symbols.size(); ++i) {
            unpackState.currentChannel = static_cast<uint32_t>(i % 3);
            out.push_back(static_cast<unsigned char>(DecodeAudioByte(symbols[i]) & 0xFF));
            if (mask) {
                for (AudioChannelState& v : unpackState.audioChannels) v.previousByte &= 0xFF;
            }
        }
        return out;
    };
    EXPECT_EQ(run(false), run(true));
}

TEST(AudioBlocks, ChannelsInterleaveAndSwitchBackToLz) {
    // Two channels: within the first 32 bytes of a channel its weights are 0, so each byte is
    // the channel's previous byte minus the symbol.
    StreamWriter w;
    w.AudioTables(2);
    Bytes expected;
    unsigned char previous[2] = {0, 0};
    const uint32_t symbols[] = {0x10, 0x01, 0x10, 0x02, 0xF0, 0x03};
    for (size_t i = 0; i < 6; ++i) {
        w.AudioSymbol(symbols[i]);
        previous[i % 2] = static_cast<unsigned char>(previous[i % 2] - symbols[i]);
        expected.push_back(previous[i % 2]);
    }
    w.AudioSymbol(256);
    w.LzTables();
    w.Literal('L');
    w.LongMatch(3, 6);
    expected.push_back('L');
    for (int k = 0; k < 3; ++k) expected.push_back(expected[expected.size() - 6]);
    UnpackHarness h;
    h.Run(w.Finish(), static_cast<uint32_t>(expected.size()));
    EXPECT_EQ(h.Output(), expected);
    EXPECT_FALSE(unpackState.audioMode);
    EXPECT_EQ(unpackState.channelCount, 2u);
    EXPECT_EQ(unpackState.currentChannel, 0u);
    EXPECT_EQ(unpackState.audioChannels[0].byteCount, 3u);
    EXPECT_EQ(unpackState.audioChannels[1].byteCount, 3u);
}

TEST(AudioBlocks, AudioStateGoesOnIntoTheNextSolidEntry) {
    // Three channels; the first entry ends on channel 1, and the solid entry after it starts
    // there, with the channels' previous bytes.
    StreamWriter first;
    first.AudioTables(3);
    for (uint32_t s : {0x05u, 0x06u, 0x07u, 0x08u}) first.AudioSymbol(s);
    UnpackHarness h;
    h.Run(first.Finish(), 4);
    EXPECT_EQ(h.Output(), Bytes({0xFB, 0xFA, 0xF9, 0xF3}));
    EXPECT_EQ(unpackState.currentChannel, 1u);

    StreamWriter second;
    for (uint32_t s : {0x01u, 0x01u, 0x01u}) second.AudioSymbol(s);
    h.Run(second.Finish(), 3, true);
    EXPECT_EQ(h.Output(), Bytes({0xF9, 0xF8, 0xF2}));
}
