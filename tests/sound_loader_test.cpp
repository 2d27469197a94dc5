// The XM loader: measuring an image from its headers, validation of damaged modules (every one
// is refused, never read past its end; ASan builds check that), and the fields as loaded.
#include <gtest/gtest.h>

#include <cstring>

#include "tests/sound_fixtures.h"
#include "tools/xmtests/modules.h"

using namespace soundtest;

namespace {

void PutU16(std::vector<uint8_t>& b, size_t at, int v)
{
    b.at(at) = uint8_t(v);
    b.at(at + 1) = uint8_t(v >> 8);
}

void PutU32(std::vector<uint8_t>& b, size_t at, uint32_t v)
{
    for (int k = 0; k < 4; k++) b.at(at + size_t(k)) = uint8_t(v >> (8 * k));
}

// A module with two patterns and two instruments (one empty), so every kind of block is present.
std::vector<uint8_t> Sample()
{
    Module m = OnePattern(8);
    m.patterns.emplace_back(4, 4);
    m.patterns[0].At(0, 0) = C(c4, 1, 0x40);
    m.patterns[1].At(2, 1) = C(c4, 2, 0, 0xC, 0x20);
    m.orders = {0, 1};
    m.instruments.push_back(xmtests::Plain(xmtests::PingPongRamp16(100, 20)));
    m.instruments.push_back(xmtests::Instrument{});
    return xmtests::Write(m);
}

// Offsets in the image of Sample(): the first pattern, the first instrument and its sample header.
constexpr size_t pattern0 = 336;
size_t Instrument0(const std::vector<uint8_t>& b)
{
    size_t p1 = pattern0 + 9 + (b[pattern0 + 7] | b[pattern0 + 8] << 8);
    return p1 + 9 + (b[p1 + 7] | b[p1 + 8] << 8);
}

bool Loads(const std::vector<uint8_t>& bytes, std::string* error = nullptr)
{
    XmModule m;
    return XmLoad(bytes.data(), bytes.size(), &m, error) != 0;
}

TEST(SoundLoader, MeasuresEveryTuneAndTestModuleToItsFileLength)
{
    for (const char* name : tuneNames) {
        std::vector<uint8_t> bytes = ReadTune(name);
        ASSERT_FALSE(bytes.empty()) << name;
        size_t length = 0;
        ASSERT_EQ(XmMeasure(bytes.data(), bytes.size(), &length), 1) << name;
        EXPECT_EQ(length, bytes.size()) << name;
        EXPECT_TRUE(Loads(bytes)) << name;
    }
    for (const xmtests::NamedModule& nm : xmtests::EffectModules()) {
        std::vector<uint8_t> bytes = xmtests::Write(nm.module);
        size_t length = 0;
        ASSERT_EQ(XmMeasure(bytes.data(), bytes.size(), &length), 1) << nm.name;
        EXPECT_EQ(length, bytes.size() - nm.module.trailer.size()) << nm.name; // extensions are not measured
        EXPECT_TRUE(Loads(bytes)) << nm.name;
    }
}

TEST(SoundLoader, TrailingBytesAreNotPartOfTheModule)
{
    std::vector<uint8_t> bytes = Sample();
    size_t exact = bytes.size();
    bytes.insert(bytes.end(), {'t', 'e', 'x', 't', 9, 0, 0, 0, 1, 2, 3});
    size_t length = 0;
    ASSERT_EQ(XmMeasure(bytes.data(), bytes.size(), &length), 1);
    EXPECT_EQ(length, exact);
    EXPECT_TRUE(Loads(bytes));
}

// Every prefix of a module is refused, by the measure with that limit and by the loader. The
// prefix is copied into a buffer of its own size, so a read past it is an ASan error.
TEST(SoundLoader, EveryTruncationIsRefused)
{
    std::vector<uint8_t> full = Sample();
    for (size_t n = 0; n < full.size(); n++) {
        std::vector<uint8_t> cut(full.begin(), full.begin() + long(n));
        size_t length = 0;
        EXPECT_EQ(XmMeasure(cut.data(), cut.size(), &length), 0) << "prefix " << n;
        EXPECT_FALSE(Loads(cut)) << "prefix " << n;
    }
}

struct Damage {
    const char* what;
    void (*apply)(std::vector<uint8_t>& b);
};

const Damage damages[] = {
    {"id text", [](std::vector<uint8_t>& b) { b[9] = 'm'; }},
    {"version 0x0103", [](std::vector<uint8_t>& b) { PutU16(b, 58, 0x0103); }},
    {"header size below the fixed fields", [](std::vector<uint8_t>& b) { PutU32(b, 60, 19); }},
    {"header size past the end", [](std::vector<uint8_t>& b) { PutU32(b, 60, 0xFFFFFFF0u); }},
    {"song length 257", [](std::vector<uint8_t>& b) { PutU16(b, 64, 257); }},
    {"no channels", [](std::vector<uint8_t>& b) { PutU16(b, 68, 0); }},
    {"33 channels", [](std::vector<uint8_t>& b) { PutU16(b, 68, 33); }},
    {"257 patterns", [](std::vector<uint8_t>& b) { PutU16(b, 70, 257); }},
    {"more patterns than stored", [](std::vector<uint8_t>& b) { PutU16(b, 70, 200); }},
    {"129 instruments", [](std::vector<uint8_t>& b) { PutU16(b, 72, 129); }},
    {"65535 instruments", [](std::vector<uint8_t>& b) { PutU16(b, 72, 65535); }},
    {"pattern header length 8", [](std::vector<uint8_t>& b) { PutU32(b, pattern0, 8); }},
    {"pattern header length huge", [](std::vector<uint8_t>& b) { PutU32(b, pattern0, 0x7FFFFFFFu); }},
    {"packed size past the end", [](std::vector<uint8_t>& b) { PutU16(b, pattern0 + 7, 65535); }},
    {"instrument size 28", [](std::vector<uint8_t>& b) { PutU32(b, Instrument0(b), 28); }},
    {"instrument size huge", [](std::vector<uint8_t>& b) { PutU32(b, Instrument0(b), 0xFFFFFFFFu); }},
    {"33 samples", [](std::vector<uint8_t>& b) { PutU16(b, Instrument0(b) + 27, 33); }},
    {"sample length 4 GiB", [](std::vector<uint8_t>& b) { PutU32(b, Instrument0(b) + 263, 0xFFFFFFFFu); }},
    {"sample length one too many", [](std::vector<uint8_t>& b) {
         size_t at = Instrument0(b) + 263;
         PutU32(b, at, b[at] + 1u);
     }},
};

TEST(SoundLoader, DamagedHeadersAreRefusedWithAReason)
{
    for (const Damage& d : damages) {
        std::vector<uint8_t> bytes = Sample();
        d.apply(bytes);
        std::string error;
        EXPECT_FALSE(Loads(bytes, &error)) << d.what;
        EXPECT_FALSE(error.empty()) << d.what;
        size_t length = 0;
        EXPECT_EQ(XmMeasure(bytes.data(), bytes.size(), &length), 0) << d.what;
    }
}

// Values outside their range are clamped or switched off the way FT2 does, not refused.
TEST(SoundLoader, OutOfRangeFieldsAreClampedAsFt2Does)
{
    Module m = OnePattern(4);
    m.speed = 0;
    m.bpm = 300;
    m.restart = 9;
    xmtests::Sample s = xmtests::SquareLoop(32, 24000);
    s.volume = 99;
    s.relNote = 90;
    s.loopStart = 20;
    s.loopLength = 20; // past the end: the loop is switched off
    xmtests::Instrument ins = xmtests::Plain(s);
    ins.vibDepth = 40;
    ins.vibType = 7;
    ins.vol.on = true;
    ins.vol.points = {{0, 90}, {40000, 10}};
    ins.sampleMap[10] = 20;
    m.instruments = {ins};
    XmModule x = Load(m);
    EXPECT_EQ(x.speed, 1);
    EXPECT_EQ(x.bpm, 255);
    EXPECT_EQ(x.restart, 0);
    const XmInstrument& i = x.instruments.at(0);
    EXPECT_EQ(i.vibDepth, 15);
    EXPECT_EQ(i.vibType, 0);
    EXPECT_EQ(i.volEnv.y[0], 64);
    EXPECT_EQ(i.volEnv.x[1], 32767);
    EXPECT_EQ(i.sampleMap[10], 15);
    const XmSample& smp = i.samples.at(0);
    EXPECT_EQ(smp.volume, 64);
    EXPECT_EQ(smp.relNote, 71);
    EXPECT_EQ(smp.loop, xmLoopNone);
    EXPECT_EQ(smp.length, 32);
}

// A loop that lies far past the sample (start 0xF0000000) is switched off and plays as a plain
// sample; the fuzzer found the overflow this once caused in the mixer.
TEST(SoundLoader, LoopFarPastTheSampleIsSwitchedOff)
{
    std::vector<uint8_t> bytes = Sample();
    size_t sampleHeader = Instrument0(bytes) + 263;
    PutU32(bytes, sampleHeader + 4, 0xF0000000u);
    PutU32(bytes, sampleHeader + 8, 0x0FFFFFF0u);
    XmModule m;
    ASSERT_EQ(XmLoad(bytes.data(), bytes.size(), &m, nullptr), 1);
    const XmSample& s = m.instruments.at(0).samples.at(0);
    EXPECT_EQ(s.loop, xmLoopNone);
    EXPECT_EQ(s.loopStart, 0);
    EXPECT_EQ(s.loopEnd, s.length);
    PlayRun run = Play(m, Ticks(12));
    EXPECT_EQ(run.frames, Ticks(12));
}

TEST(SoundLoader, SampleDataIsDecodedInFramesWithLoopPadding)
{
    Module m = OnePattern(4);
    xmtests::Sample pp = xmtests::PingPongRamp16(100, 20);
    xmtests::Sample fwd = xmtests::SquareLoop(32, 24000);
    fwd.frames.resize(40, 1000); // frames past the loop end are dropped
    fwd.loopStart = 8;
    fwd.loopLength = 24;
    m.instruments = {xmtests::Plain(pp), xmtests::Plain(fwd)};
    XmModule x = Load(m);
    const XmSample& a = x.instruments.at(0).samples.at(0);
    EXPECT_EQ(a.length, 100); // 200 bytes of 16-bit data
    EXPECT_EQ(a.loop, xmLoopPingPong);
    EXPECT_EQ(a.loopStart, 20);
    EXPECT_EQ(a.loopEnd, 100);
    EXPECT_FLOAT_EQ(a.data[0], -20000 / 32768.0f);
    EXPECT_FLOAT_EQ(a.data[99], pp.frames[99] / 32768.0f);
    EXPECT_FLOAT_EQ(a.data[100], a.data[99]); // ping-pong padding mirrors the loop end
    EXPECT_FLOAT_EQ(a.data[101], a.data[98]);
    const XmSample& b = x.instruments.at(1).samples.at(0);
    EXPECT_EQ(b.length, 32);
    EXPECT_EQ(b.loop, xmLoopForward);
    EXPECT_FLOAT_EQ(b.data[32], b.data[8]); // forward padding continues at the loop start
    EXPECT_FLOAT_EQ(b.data[0], 93 / 128.0f); // 8-bit data keeps the top byte of 24000
}

// A pattern whose cells are all empty plays 64 rows whatever its header says; cells past the
// packed data are empty, and an order naming a missing pattern plays an empty 64-row pattern.
TEST(SoundLoader, EmptyAndShortPatterns)
{
    Module m = OnePattern(8);
    m.patterns.emplace_back(16, 4);
    m.patterns[0].At(0, 0) = C(c4, 1);
    XmModule x = Load(m);
    EXPECT_EQ(x.patterns.at(0).rows, 8);
    EXPECT_EQ(x.patterns.at(1).rows, 64);

    std::vector<uint8_t> bytes = xmtests::Write(m);
    // Cut the packed data of pattern 0 to its first cell (flags, note, instrument).
    uint32_t packed = bytes[pattern0 + 7] | bytes[pattern0 + 8] << 8;
    bytes.erase(bytes.begin() + long(pattern0 + 9 + 3), bytes.begin() + long(pattern0 + 9 + packed));
    PutU16(bytes, pattern0 + 7, 3);
    XmModule y;
    ASSERT_EQ(XmLoad(bytes.data(), bytes.size(), &y, nullptr), 1);
    EXPECT_EQ(y.patterns.at(0).cells.at(0).note, c4);
    EXPECT_EQ(y.patterns.at(0).cells.at(1).note, 0);

    m.orders = {5};
    XmModule z = Load(m);
    PlayRun run = Play(z, Ticks(64 * 6) + 100);
    EXPECT_TRUE(run.ended);
    EXPECT_EQ(run.frames, Ticks(64 * 6));
}

} // namespace
