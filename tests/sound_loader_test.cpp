// The XM loader: measuring an image from its headers, validation of damaged modules (every one
// is refused, never read past its end; ASan builds check that), and the fields as loaded.
#include <gtest/gtest.h>

#include <cstring>

#include "tests/sound_fixtures.h"
#include "tools/xmtests/modules.h"

using namespace soundtest;

namespace {

void PutU16(std::vector<uint8_t>& b, size_t at, int v) {
    b.at(at) = uint8_t(v);
    b.at(at + 1) = uint8_t(v >> 8);
}

void PutU32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
    for (int k = 0; k < 4; k++) b.at(at + size_t(k)) = uint8_t(v >> (8 * k));
}

// A module with two patterns and two instruments (one empty), so every kind of block is present.
std::vector<uint8_t> Sample() {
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
size_t Instrument0(const std::vector<uint8_t>& b) {
    size_t p1 = pattern0 + 9 + (b[pattern0 + 7] | b[pattern0 + 8] << 8);
    return p1 + 9 + (b[p1 + 7] | b[p1 + 8] << 8);
}

bool Loads(const std::vector<uint8_t>& bytes, std::string* error = nullptr) {
    XmModule m;
    return XmLoad(bytes.data(), bytes.size(), &m, error) != 0;
}

TEST(SoundLoader, MeasuresEveryTuneAndTestModuleToItsFileLength) {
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
        EXPECT_EQ(length, bytes.size() - nm.module.trailer.size()) << nm.name;  // extensions are not measured
        EXPECT_TRUE(Loads(bytes)) << nm.name;
    }
}

TEST(SoundLoader, TrailingBytesAreNotPartOfTheModule) {
    std::vector<uint8_t> bytes = Sample();
    size_t exact = bytes.size();
    bytes.insert(bytes.end(), {'t', 'e', 'x', 't', 9, 0, 0, 0, 1, 2, 3});
    size_t length = 0;
    ASSERT_EQ(XmMeasure(bytes.data(), bytes.size(), &length), 1);
    EXPECT_EQ(length, exact);
    EXPECT_TRUE(Loads(bytes));
}

// Each loaded cell and sample frame of a module cut short equals the full module's or is
// empty: what the image holds is read, what it lacks is left empty.
void ExpectPartOf(const XmModule& cut, const XmModule& full, const std::string& what) {
    ASSERT_EQ(cut.patterns.size(), full.patterns.size()) << what;
    ASSERT_EQ(cut.instruments.size(), full.instruments.size()) << what;
    for (size_t p = 0; p < cut.patterns.size(); p++) {
        const XmPattern& a = cut.patterns[p];
        const XmPattern& b = full.patterns[p];
        for (size_t k = 0; k < a.cells.size(); k++) {
            const XmCell& c = a.cells[k];
            if (!c.note && !c.instr && !c.vol && !c.fx && !c.param) continue;
            ASSERT_EQ(a.rows, b.rows) << what;
            const XmCell& d = b.cells.at(k);
            const uint8_t fields[5][2] = {
                {c.note, d.note}, {c.instr, d.instr}, {c.vol, d.vol}, {c.fx, d.fx}, {c.param, d.param}};
            for (const auto& f : fields)
                ASSERT_TRUE(f[0] == 0 || f[0] == f[1]) << what << " pattern " << p << " cell " << k;
        }
    }
    for (size_t i = 0; i < cut.instruments.size(); i++) {
        const std::vector<XmSample>& a = cut.instruments[i].samples;
        const std::vector<XmSample>& b = full.instruments[i].samples;
        ASSERT_LE(a.size(), b.size()) << what;
        for (size_t k = 0; k < a.size(); k++) {
            ASSERT_LE(a[k].length, b[k].length) << what;
            for (int32_t f = 0; f < a[k].length; f++)
                ASSERT_EQ(a[k].data[size_t(f)], b[k].data[size_t(f)]) << what << " instrument " << i << " frame " << f;
        }
    }
}

void ExpectSameModule(const XmModule& a, const XmModule& b, const std::string& what) {
    ExpectPartOf(a, b, what);
    ExpectPartOf(b, a, what);
    EXPECT_EQ(a.songLength, b.songLength) << what;
    EXPECT_EQ(a.channels, b.channels) << what;
    EXPECT_EQ(std::memcmp(a.orders, b.orders, sizeof a.orders), 0) << what;
}

// The sample module in the layouts of every version FT2 loads: 0x0102 and 0x0103 keep the
// instruments before the patterns and all sample data at the end.
std::vector<uint8_t> SampleIn(int version) {
    Module m = OnePattern(8);
    m.version = version;
    m.patterns.emplace_back(4, 4);
    m.patterns[0].At(0, 0) = C(c4, 1, 0x40);
    m.patterns[1].At(2, 1) = C(c4, 2, 0, 0xC, 0x20);
    m.orders = {0, 1};
    xmtests::Instrument two = xmtests::Plain(xmtests::PingPongRamp16(100, 20));
    two.samples.push_back(xmtests::Pluck(50, 7));
    m.instruments = {two, xmtests::Instrument{}, xmtests::Plain(xmtests::SquareLoop(24, 9000))};
    return xmtests::Write(m);
}

XmModule LoadBytes(const std::vector<uint8_t>& bytes) {
    XmModule m;
    std::string error;
    EXPECT_EQ(XmLoad(bytes.data(), bytes.size(), &m, &error), 1) << error;
    return m;
}

TEST(SoundLoader, OlderVersionsLoadTheSameModule) {
    XmModule current = LoadBytes(SampleIn(0x0104));
    for (int version : {0x0102, 0x0103}) {
        std::vector<uint8_t> bytes = SampleIn(version);
        ExpectSameModule(LoadBytes(bytes), current, "version " + std::to_string(version));
        size_t length = 0;
        EXPECT_EQ(XmMeasure(bytes.data(), bytes.size(), &length), 1);
        EXPECT_EQ(length, bytes.size());
    }
}

// Every prefix past the module header loads what it holds, in every layout; the measure with
// that limit refuses it, since the headers claim more. A prefix inside the module header is
// refused by both. The prefix is copied into a buffer of its own size, so a read past it is an
// ASan error.
TEST(SoundLoader, EveryTruncationLoadsWhatIsThere) {
    for (int version : {0x0102, 0x0103, 0x0104}) {
        std::vector<uint8_t> bytes = SampleIn(version);
        XmModule full = LoadBytes(bytes);
        for (size_t n = 0; n < bytes.size(); n++) {
            std::string what = "version " + std::to_string(version) + " prefix " + std::to_string(n);
            std::vector<uint8_t> cut(bytes.begin(), bytes.begin() + long(n));
            size_t length = 0;
            EXPECT_EQ(XmMeasure(cut.data(), cut.size(), &length), 0) << what;
            XmModule m;
            bool loads = XmLoad(cut.data(), cut.size(), &m, nullptr) != 0;
            ASSERT_EQ(loads, n >= pattern0) << what;
            if (loads) ExpectPartOf(m, full, what);
        }
    }
    // Cut inside the second sample's data: the first is whole, the second keeps its first frames.
    std::vector<uint8_t> bytes = SampleIn(0x0104);
    XmModule full = LoadBytes(bytes);
    size_t secondData = Instrument0(bytes) + 263 + 80 + 200;
    bytes.resize(secondData + 20);
    XmModule m = LoadBytes(bytes);
    const XmInstrument& ins = m.instruments.at(0);
    ASSERT_EQ(ins.samples.size(), 2u);
    EXPECT_EQ(ins.samples.at(0).length, full.instruments[0].samples[0].length);
    EXPECT_EQ(ins.samples.at(1).length, 20);
    EXPECT_TRUE(m.instruments.at(2).samples.empty());
}

struct Damage {
    const char* what;
    void (*apply)(std::vector<uint8_t>& b);
};

// What neither FT2 nor OpenMPT loads is refused, by the loader with a reason and by the measure.
const Damage damages[] = {
    {"id text", [](std::vector<uint8_t>& b) { b[9] = 'm'; }},
    {"version 0x0101", [](std::vector<uint8_t>& b) { PutU16(b, 58, 0x0101); }},
    {"version 0x0105", [](std::vector<uint8_t>& b) { PutU16(b, 58, 0x0105); }},
    {"header cut in its fields", [](std::vector<uint8_t>& b) { b.resize(70); }},
    {"header cut in its order table", [](std::vector<uint8_t>& b) { b.resize(300); }},
    {"song length 257", [](std::vector<uint8_t>& b) { PutU16(b, 64, 257); }},
    {"128 channels", [](std::vector<uint8_t>& b) { PutU16(b, 68, 128); }},
    {"257 patterns", [](std::vector<uint8_t>& b) { PutU16(b, 70, 257); }},
    {"257 instruments", [](std::vector<uint8_t>& b) { PutU16(b, 72, 257); }},
};

TEST(SoundLoader, ModulesNoPlayerLoadsAreRefusedWithAReason) {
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

// Sizes that claim more than the image holds: the loader takes what is there, the measure
// (which has no other bound for a module given without a length) refuses.
const Damage overlong[] = {
    {"header size past the end", [](std::vector<uint8_t>& b) { PutU32(b, 60, 0xFFFFFFF0u); }},
    {"more patterns than stored", [](std::vector<uint8_t>& b) { PutU16(b, 70, 200); }},
    {"256 instruments, most of them missing", [](std::vector<uint8_t>& b) { PutU16(b, 72, 256); }},
    {"pattern header length huge", [](std::vector<uint8_t>& b) { PutU32(b, pattern0, 0x7FFFFFFFu); }},
    {"packed size past the end", [](std::vector<uint8_t>& b) { PutU16(b, pattern0 + 7, 65535); }},
    {"instrument size huge", [](std::vector<uint8_t>& b) { PutU32(b, Instrument0(b), 0xFFFFFF8Fu); }},
    {"65535 samples", [](std::vector<uint8_t>& b) { PutU16(b, Instrument0(b) + 27, 65535); }},
    {"sample length 4 GiB", [](std::vector<uint8_t>& b) { PutU32(b, Instrument0(b) + 263, 0xFFFFFFFFu); }},
    {"8-bit 4 GiB sample looped in its missing part",
     [](std::vector<uint8_t>& b) {
         size_t at = Instrument0(b) + 263;
         PutU32(b, at, 0xFFFFFFFFu);
         PutU32(b, at + 4, 0xF0000000u);
         PutU32(b, at + 8, 0x1000);
         b.at(at + 14) = 2;
     }},
    {"sample length one too many",
     [](std::vector<uint8_t>& b) {
         size_t at = Instrument0(b) + 263;
         PutU32(b, at, b[at] + 1u);
     }},
};

TEST(SoundLoader, SizesPastTheEndLoadWhatIsThereAndFailTheMeasure) {
    XmModule full = LoadBytes(Sample());
    for (const Damage& d : overlong) {
        std::vector<uint8_t> bytes = Sample();
        d.apply(bytes);
        size_t length = 0;
        EXPECT_EQ(XmMeasure(bytes.data(), bytes.size(), &length), 0) << d.what;
        XmModule m;
        std::string error;
        ASSERT_EQ(XmLoad(bytes.data(), bytes.size(), &m, &error), 1) << d.what << ": " << error;
        EXPECT_FALSE(m.patterns.empty()) << d.what;
        PlayRun run = Play(m, Ticks(12));
        EXPECT_EQ(run.frames, Ticks(12)) << d.what;
    }
}

// Header sizes other than 276: the fields that are there are read, the rest is skipped. The
// song plays only the orders the header holds, whatever length it claims.
TEST(SoundLoader, HeaderSizesSmallerOrLargerThanUsual) {
    Module m = OnePattern(8);
    m.patterns[0].At(0, 0) = C(c4, 1);
    m.patterns.emplace_back(4, 4);
    m.orders = {1, 0, 1};
    XmModule normal = Load(m);
    for (int size : {23, 100, 300, 2000}) {
        m.headerSize = size;
        ExpectSameModule(Load(m), normal, "header size " + std::to_string(size));
    }
    m.headerSize = 22;
    XmModule shortTable = Load(m);
    EXPECT_EQ(shortTable.songLength, 2);
    EXPECT_EQ(shortTable.orders[2], 0);
    m.headerSize = 4;  // no more than its own size: every field is absent
    XmModule bare = Load(m);
    EXPECT_EQ(bare.songLength, 1);
    EXPECT_EQ(bare.channels, 2);
    EXPECT_TRUE(bare.patterns.empty());
    EXPECT_TRUE(bare.instruments.empty());
}

// Up to 32 channels FT2 plays an even count, at least two; beyond, up to 127, as OpenMPT does.
TEST(SoundLoader, ChannelCounts) {
    const int cases[][2] = {{0, 2}, {1, 2}, {3, 4}, {4, 4}, {31, 32}, {32, 32}, {33, 33}, {40, 40}, {127, 127}};
    for (const auto& c : cases) {
        Module m;
        m.channels = c[0];
        m.orders = {0};
        m.patterns.emplace_back(4, std::max(c[0], 1));
        if (c[0] > 0) m.patterns[0].At(3, c[0] - 1) = C(c4, 1);
        m.instruments.push_back(xmtests::Plain(xmtests::SquareLoop(32, 24000)));
        std::vector<uint8_t> bytes = xmtests::Write(m);
        XmModule x = LoadBytes(bytes);
        ASSERT_EQ(x.channels, c[1]) << c[0];
        const XmPattern& p = x.patterns.at(0);
        ASSERT_EQ(p.cells.size(), size_t(p.rows) * size_t(c[1])) << c[0];
        if (c[0] > 0) {
            EXPECT_EQ(p.cells.at(size_t(3 * c[1] + c[0] - 1)).note, c4) << c[0];
        }
        PlayRun run = Play(x, Ticks(64 * 6) + 100);
        EXPECT_TRUE(run.ended) << c[0];
    }
}

// Pattern headers and sizes that disagree with the data: a header shorter than FT2's fields is
// read as FT2 reads it (data after the 9 bytes), a longer one skipped, an overlong packed size
// keeps its extra bytes out of the cells and out of the next pattern.
TEST(SoundLoader, PatternHeadersAndSizesThatDisagree) {
    std::vector<uint8_t> normal = Sample();
    XmModule expected = LoadBytes(normal);
    std::vector<uint8_t> shortHeader = normal;
    PutU32(shortHeader, pattern0, 0);
    ExpectSameModule(LoadBytes(shortHeader), expected, "header length 0");

    std::vector<uint8_t> longHeader = normal;
    PutU32(longHeader, pattern0, 13);
    longHeader.insert(longHeader.begin() + long(pattern0 + 9), {0x81, 0x30, 0x81, 0x30});
    ExpectSameModule(LoadBytes(longHeader), expected, "header length 13");

    std::vector<uint8_t> overlong = normal;
    uint32_t packed = overlong[pattern0 + 7] | overlong[pattern0 + 8] << 8;
    overlong.insert(overlong.begin() + long(pattern0 + 9 + packed), {0x83, 0x31, 0x01, 0x80});
    PutU16(overlong, pattern0 + 7, int(packed + 4));
    ExpectSameModule(LoadBytes(overlong), expected, "packed size 4 too large");

    std::vector<uint8_t> rows = normal;
    PutU16(rows, pattern0 + 5, 0);
    EXPECT_EQ(LoadBytes(rows).patterns.at(0).rows, 64);
    PutU16(rows, pattern0 + 5, 300);
    EXPECT_EQ(LoadBytes(rows).patterns.at(0).rows, 256);
}

// Instrument headers of unusual sizes, and counts FT2 reads but does not keep: instruments past
// 128 and samples past 32 are walked over, so what follows them still loads.
TEST(SoundLoader, InstrumentSizesAndCountsFt2Skips) {
    std::vector<uint8_t> bytes = Sample();
    size_t ins = Instrument0(bytes);
    PutU32(bytes, ins, 0);  // 0 is FT2's 263
    ExpectSameModule(LoadBytes(bytes), LoadBytes(Sample()), "instrument size 0");

    for (int version : {0x0103, 0x0104}) {  // 0x0103 has the patterns after the instruments
        Module m = OnePattern(4);
        m.version = version;
        m.patterns[0].At(1, 2) = C(c4, 130);
        m.instruments.assign(130, xmtests::Instrument{});
        xmtests::Instrument many;
        for (int k = 0; k < 34; k++) many.samples.push_back(xmtests::SquareLoop(8 + k, 1000 * k));
        m.instruments[0] = many;
        m.instruments[1] = xmtests::Plain(xmtests::SquareLoop(32, 24000));
        m.instruments[129] = xmtests::Plain(xmtests::SquareLoop(32, 24000));
        XmModule x = Load(m);
        ASSERT_EQ(x.instruments.size(), 128u) << version;
        ASSERT_EQ(x.instruments[0].samples.size(), 32u) << version;
        EXPECT_EQ(x.instruments[0].samples[31].length, 39) << version;
        EXPECT_FLOAT_EQ(x.instruments[0].samples[31].data[0], 121 / 128.0f) << version;
        EXPECT_FLOAT_EQ(x.instruments.at(1).samples.at(0).data[0], 93 / 128.0f) << version;
        EXPECT_EQ(x.patterns.at(0).cells.at(6).note, c4) << version;
        EXPECT_EQ(x.patterns.at(0).cells.at(6).instr, 0) << version;  // above 128: no instrument
    }
}

// Values outside their range are clamped or switched off the way FT2 does, not refused.
TEST(SoundLoader, OutOfRangeFieldsAreClampedAsFt2Does) {
    Module m = OnePattern(4);
    m.speed = 0;
    m.bpm = 300;
    m.restart = 9;
    xmtests::Sample s = xmtests::SquareLoop(32, 24000);
    s.volume = 99;
    s.relNote = 90;
    s.loopStart = 20;
    s.loopLength = 20;  // past the end: the loop is switched off
    xmtests::Instrument ins = xmtests::Plain(s);
    ins.vibDepth = 40;
    ins.vibType = 7;
    ins.vol.on = true;
    ins.vol.points = {{0, 90}, {40000, 10}};
    ins.sampleMap[10] = 40;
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
    EXPECT_EQ(i.sampleMap[10], 31);
    const XmSample& smp = i.samples.at(0);
    EXPECT_EQ(smp.volume, 64);
    EXPECT_EQ(smp.relNote, 71);
    EXPECT_EQ(smp.loop, xmLoopNone);
    EXPECT_EQ(smp.length, 32);
}

// A loop that lies far past the sample (start 0xF0000000) is switched off and plays as a plain
// sample; the fuzzer found the overflow this once caused in the mixer.
TEST(SoundLoader, LoopFarPastTheSampleIsSwitchedOff) {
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

TEST(SoundLoader, SampleDataIsDecodedInFramesWithLoopPadding) {
    Module m = OnePattern(4);
    xmtests::Sample pp = xmtests::PingPongRamp16(100, 20);
    xmtests::Sample fwd = xmtests::SquareLoop(32, 24000);
    fwd.frames.resize(40, 1000);  // frames past the loop end are dropped
    fwd.loopStart = 8;
    fwd.loopLength = 24;
    m.instruments = {xmtests::Plain(pp), xmtests::Plain(fwd)};
    XmModule x = Load(m);
    const XmSample& a = x.instruments.at(0).samples.at(0);
    EXPECT_EQ(a.length, 100);  // 200 bytes of 16-bit data
    EXPECT_EQ(a.loop, xmLoopPingPong);
    EXPECT_EQ(a.loopStart, 20);
    EXPECT_EQ(a.loopEnd, 100);
    EXPECT_FLOAT_EQ(a.data[0], -20000 / 32768.0f);
    EXPECT_FLOAT_EQ(a.data[99], pp.frames[99] / 32768.0f);
    EXPECT_FLOAT_EQ(a.data[100], a.data[99]);  // ping-pong padding mirrors the loop end
    EXPECT_FLOAT_EQ(a.data[101], a.data[98]);
    const XmSample& b = x.instruments.at(1).samples.at(0);
    EXPECT_EQ(b.length, 32);
    EXPECT_EQ(b.loop, xmLoopForward);
    EXPECT_FLOAT_EQ(b.data[32], b.data[8]);   // forward padding continues at the loop start
    EXPECT_FLOAT_EQ(b.data[0], 93 / 128.0f);  // 8-bit data keeps the top byte of 24000
}

// A pattern whose cells are all empty plays 64 rows whatever its header says; cells past the
// packed data are empty, and an order naming a missing pattern plays an empty 64-row pattern.
TEST(SoundLoader, EmptyAndShortPatterns) {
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

}  // namespace
