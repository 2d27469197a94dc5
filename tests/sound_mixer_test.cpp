// The mixer: gains of the square-root pan law and the master gain, saturation with four loud
// channels, click-free note starts, interpolation, and the positions of forward and ping-pong
// loops.
#include <gtest/gtest.h>

#include <cmath>

#include "tests/sound_fixtures.h"

using namespace soundtest;

namespace {

// A 16-bit sample holding one value, looped: the output is that value times the channel gains.
xmtests::Sample Constant(int16_t value) {
    xmtests::Sample s;
    s.sixteenBit = true;
    s.frames.assign(64, value);
    s.loopType = 1;
    s.loopLength = 64;
    return s;
}

// Left and right output at the end of the first tick (ramps done).
std::pair<int, int> SettledOutput(const Module& m) {
    XmModule loaded = Load(m);
    PlayRun run = Play(loaded, Ticks(1));
    size_t last = 2 * (run.frames - 1);
    return {run.pcm.at(last), run.pcm.at(last + 1)};
}

TEST(SoundMixer, SquareRootPanLawAndMasterGain) {
    struct Case {
        int pan;
        double left, right;  // fractions of full scale
    };
    const Case cases[] = {
        {0, 0.375, 0.0},
        {128, 0.375 * std::sqrt(0.5), 0.375 * std::sqrt(0.5)},
        {255, 0.375 / 16, 0.375 * std::sqrt(255.0 / 256)},
        {64, 0.375 * std::sqrt(192.0 / 256), 0.375 * 0.5},
    };
    for (const Case& c : cases) {
        Module m = OnePattern(2);
        xmtests::Sample s = Constant(32767);
        s.pan = c.pan;
        m.instruments = {xmtests::Plain(s)};
        m.patterns[0].At(0, 0) = C(c4, 1);
        auto [l, r] = SettledOutput(m);
        EXPECT_NEAR(l, c.left * 32767, 2) << "pan " << c.pan;
        EXPECT_NEAR(r, c.right * 32767, 2) << "pan " << c.pan;
    }
}

// Four full-scale voices hard left add up to 1.5 × full scale: the output saturates, it does
// not wrap; with half volume each they fit exactly.
TEST(SoundMixer, FourChannelsSaturateInsteadOfWrapping) {
    for (int vol : {64, 32}) {
        Module m = OnePattern(2);
        xmtests::Sample s = Constant(32767);
        s.pan = 0;
        m.instruments = {xmtests::Plain(s)};
        for (int ch = 0; ch < 4; ch++) m.patterns[0].At(0, ch) = C(c4, 1, 0x10 + vol);
        auto [l, r] = SettledOutput(m);
        EXPECT_EQ(r, 0);
        if (vol == 64)
            EXPECT_EQ(l, 32767);
        else
            EXPECT_NEAR(l, 0.75 * 32767, 2);
    }
}

// The block conversion (eight values at a time where the CPU allows) gives exactly what the
// value-by-value one gives: rounding half away from zero, ties, saturation on both sides, and
// the tail that is not a whole group of eight.
TEST(SoundMixer, BlockConversionMatchesValueByValue) {
    std::vector<float> in = {0.0f,
                             -0.0f,
                             1.0f,
                             -1.0f,
                             1.5f,
                             -1.5f,
                             12.0f,
                             -12.0f,
                             0.5f / 32767,
                             -0.5f / 32767,
                             1.5f / 32767,
                             -1.5f / 32767,
                             0.49f / 32767,
                             -0.49f / 32767,
                             32766.5f / 32767,
                             -32767.5f / 32767,
                             0.25f,
                             -0.75f,
                             0.999f,
                             -1.0001f,
                             3.0f};
    std::vector<int16_t> block(in.size());
    XmToS16Block(in.data(), block.data(), in.size());
    for (size_t i = 0; i < in.size(); i++) EXPECT_EQ(block[i], XmToS16(in[i])) << in[i];
    EXPECT_EQ(block[2], 32767);
    EXPECT_EQ(block[7], -32768);
    EXPECT_EQ(block[8], 1);
    EXPECT_EQ(block[9], -1);
}

// A note start ramps up over about 5 ms instead of jumping; a note cut ramps down as quickly.
TEST(SoundMixer, NoteStartAndCutAreRamped) {
    Module m = OnePattern(2);
    m.instruments = {xmtests::Plain(Constant(32767))};
    m.patterns[0].At(0, 0) = C(c4, 1, 0, 0xE, 0xC1);
    XmModule loaded = Load(m);
    PlayRun run = Play(loaded, Ticks(2));
    auto left = [&](size_t frame) { return int(run.pcm.at(2 * frame)); };
    EXPECT_LT(left(0), 200);
    EXPECT_GT(left(110), 0.3 * 8688);
    EXPECT_LT(left(110), 0.7 * 8688);
    EXPECT_NEAR(left(400), 8688, 2);
    int maxStep = 0;
    for (size_t f = 1; f < run.frames; f++) maxStep = std::max(maxStep, std::abs(left(f) - left(f - 1)));
    EXPECT_LT(maxStep, 100);
    EXPECT_NEAR(left(881), 8688, 2);  // cut on tick 1
    EXPECT_EQ(left(882 + 300), 0);
}

// Linear interpolation: a two-frame step played slowly passes through values in between.
TEST(SoundMixer, InterpolatesBetweenFrames) {
    Module m = OnePattern(2);
    xmtests::Sample s;
    s.sixteenBit = true;
    s.frames = {0, 32000};
    s.loopType = 1;
    s.loopLength = 2;
    s.pan = 0;
    m.instruments = {xmtests::Plain(s)};
    m.patterns[0].At(0, 0) = C(1, 1);  // C-0: about 1/84 frame per output frame
    XmModule loaded = Load(m);
    PlayRun run = Play(loaded, Ticks(1));
    int distinct = 0, previous = -1;
    for (size_t f = 300; f < 882; f++) {
        int v = run.pcm.at(2 * f);
        if (v != previous) distinct++;
        previous = v;
    }
    EXPECT_GT(distinct, 100);
}

// Positions stay inside the loop; a ping-pong loop turns back at its end; an unlooped sample
// ends and its voice goes off.
TEST(SoundMixer, LoopPositions) {
    Module m = OnePattern(4);
    m.instruments = {xmtests::Plain(xmtests::PingPongRamp16(400, 100)), xmtests::Plain(xmtests::SawLoop16(64)),
                     xmtests::Plain(xmtests::Pluck(2000, 5))};
    m.patterns[0].At(0, 0) = C(c4 + 24, 1);
    m.patterns[0].At(0, 1) = C(c4 + 24, 2);
    m.patterns[0].At(0, 2) = C(c4 + 24, 3);
    XmModule loaded = Load(m);
    PlayRun run = Play(loaded, Ticks(24));
    bool turned = false;
    for (int t = 1; t < 24; t++) {
        int64_t a = run.At(t, 0).sample, prev = run.At(t - 1, 0).sample;
        EXPECT_GE(a, 0);
        EXPECT_LT(a, 400);
        if (t > 1 && a < prev) turned = true;
        EXPECT_GE(run.At(t, 1).sample, 0);
        EXPECT_LT(run.At(t, 1).sample, 64);
    }
    EXPECT_TRUE(turned);
    EXPECT_EQ(run.At(4, 2).sample, -1);  // 2000 frames at 4 × 8363 Hz: about 669 a tick
    EXPECT_GT(run.At(2, 2).sample, 1300);
}

}  // namespace
