// The replayer's logic, through its trace (one line per tick and channel): each test builds a
// small module whose expected periods, volumes, pannings and positions follow from the format's
// rules, then compares a few ticks of the trace with them.
#include <gtest/gtest.h>

#include <tuple>

#include "sound/xm_internal.h"
#include "tests/sound_fixtures.h"

using namespace soundtest;

namespace {

enum : uint8_t {
    fxA = 0xA,
    fxB = 0xB,
    fxC = 0xC,
    fxD = 0xD,
    fxE = 0xE,
    fxF = 0xF,
    fxG = 16,
    fxH = 17,
    fxK = 20,
    fxL = 21,
    fxP = 25,
    fxR = 27,
    fxT = 29,
    fxX = 33,
};

constexpr int c4Period = 4608;  // linear table, finetune 0
constexpr int semitone = 64;

std::vector<int> Column(const PlayRun& run, int channel, int firstTick, int count, int XmTraceLine::*field) {
    std::vector<int> out;
    for (int t = firstTick; t < firstTick + count; t++) out.push_back(run.At(t, channel).*field);
    return out;
}

std::vector<int> Periods(const PlayRun& run, int channel, int firstTick, int count) {
    return Column(run, channel, firstTick, count, &XmTraceLine::period);
}

std::vector<int> Volumes(const PlayRun& run, int channel, int firstTick, int count) {
    return Column(run, channel, firstTick, count, &XmTraceLine::volume);
}

std::vector<int> Positions(const PlayRun& run, int channel, int firstTick, int count) {
    std::vector<int> out;
    for (int t = firstTick; t < firstTick + count; t++) out.push_back(int(run.At(t, channel).sample));
    return out;
}

PlayRun PlayTicks(const Module& m, int ticks) {
    static XmModule loaded;  // outlives the run; the player keeps pointers into it
    loaded = Load(m);
    return Play(loaded, Ticks(ticks));
}

// Arpeggio steps by the ticks left in the row: base, +y, +x at speed 6; base, base, +y, +x at 4.
TEST(SoundPlayer, ArpeggioOrderDependsOnTicksLeftInTheRow) {
    Module m = OnePattern(4);
    m.patterns[0].At(0, 0) = C(c4, 1, 0, 0, 0x37);
    m.patterns[0].At(1, 0) = C(0, 0, 0, fxF, 4);
    m.patterns[0].At(2, 0) = C(0, 0, 0, 0, 0x37);
    PlayRun run = PlayTicks(m, 6 + 4 + 4);
    int b = c4Period, x = c4Period - 3 * semitone, y = c4Period - 7 * semitone;
    EXPECT_EQ(Periods(run, 0, 0, 6), (std::vector<int>{b, y, x, b, y, x}));
    EXPECT_EQ(Periods(run, 0, 6, 4), (std::vector<int>{b, b, b, b}));  // F04 alone: base pitch back
    EXPECT_EQ(Periods(run, 0, 10, 4), (std::vector<int>{b, b, y, x}));
}

// Portamentos move 4 units per step on other ticks (fine ones once on tick 0, extra-fine by 1),
// each with its own memory; a 2xx with no memory of its own does nothing.
TEST(SoundPlayer, PortamentosAndTheirSeparateMemories) {
    Module m = OnePattern(8);
    auto& p = m.patterns[0];
    p.At(0, 0) = C(c4, 1, 0, 1, 0x10);
    p.At(1, 0) = C(0, 0, 0, 1, 0x00);
    p.At(2, 0) = C(0, 0, 0, 2, 0x00);
    p.At(3, 0) = C(0, 0, 0, fxE, 0x13);
    p.At(4, 0) = C(0, 0, 0, fxE, 0x10);
    p.At(5, 0) = C(0, 0, 0, fxX, 0x25);
    p.At(6, 0) = C(0, 0, 0, fxX, 0x20);
    PlayRun run = PlayTicks(m, 7 * 6);
    int P = c4Period;
    EXPECT_EQ(Periods(run, 0, 0, 6), (std::vector<int>{P, P - 64, P - 128, P - 192, P - 256, P - 320}));
    P -= 320;
    EXPECT_EQ(Periods(run, 0, 6, 3), (std::vector<int>{P, P - 64, P - 128}));
    P -= 320;
    EXPECT_EQ(run.At(17, 0).period, P);       // 200: no memory of its own
    EXPECT_EQ(run.At(18, 0).period, P - 12);  // E13
    EXPECT_EQ(run.At(23, 0).period, P - 12);
    EXPECT_EQ(run.At(24, 0).period, P - 24);  // E10 reuses 3
    EXPECT_EQ(run.At(30, 0).period, P - 19);  // X25
    EXPECT_EQ(run.At(36, 0).period, P - 14);  // X20 reuses 5
}

// Tone portamento slides toward the note without restarting the sample and stops on it; its
// speed memory is shared with the volume column's Mx (x·16 in 3xx units).
TEST(SoundPlayer, TonePortamentoReachesItsTargetWithoutRetriggering) {
    Module m = OnePattern(8);
    auto& p = m.patterns[0];
    p.At(0, 0) = C(c4, 1);
    p.At(1, 0) = C(c4 + 7, 0, 0, 3, 0x10);
    p.At(2, 0) = C(0, 0, 0, 3, 0x00);
    p.At(3, 0) = C(c4, 0, 0xF2);
    PlayRun run = PlayTicks(m, 4 * 6);
    int target = c4Period - 7 * semitone;
    EXPECT_EQ(Periods(run, 0, 6, 6), (std::vector<int>{c4Period, c4Period - 64, c4Period - 128, c4Period - 192,
                                                       c4Period - 256, c4Period - 320}));
    EXPECT_EQ(Periods(run, 0, 12, 4), (std::vector<int>{c4Period - 320, c4Period - 384, target, target}));
    EXPECT_GT(run.At(6, 0).sample, run.At(5, 0).sample);  // the sample ran on
    EXPECT_EQ(Periods(run, 0, 18, 4), (std::vector<int>{target, target + 128, target + 256, target + 384}));
}

// Volume effects of the effect column and the volume column, one row each after a note at
// The direction is fixed when the target is set: once reached, the slide only goes down in pitch,
// so a period pushed past the target (2xx) snaps back to it; a target equal to the period sets no
// direction, and a pushed period comes back gradually.
TEST(SoundPlayer, TonePortamentoKeepsTheDirectionOfItsTarget) {
    Module m = OnePattern(4);
    auto& p = m.patterns[0];
    p.At(0, 0) = C(c4, 1);
    p.At(1, 0) = C(c4 + 4, 0, 0, 3, 0x40);
    p.At(2, 0) = C(0, 0, 0, 2, 0x20);
    p.At(3, 0) = C(0, 0, 0, 3, 0x00);
    p.At(0, 1) = C(c4, 1);
    p.At(1, 1) = C(c4, 0, 0, 3, 0x10);
    p.At(2, 1) = C(0, 0, 0, 2, 0x20);
    p.At(3, 1) = C(0, 0, 0, 3, 0x00);
    PlayRun run = PlayTicks(m, 24);
    int target = c4Period - 4 * semitone;
    EXPECT_EQ(Periods(run, 0, 17, 3), (std::vector<int>{target + 640, target + 640, target}));
    EXPECT_EQ(Periods(run, 1, 17, 4),
              (std::vector<int>{c4Period + 640, c4Period + 640, c4Period + 576, c4Period + 512}));
}

// volume 32: the six ticks of that row.
TEST(SoundPlayer, VolumeCommandsOfBothColumns) {
    struct Case {
        const char* what;
        Cell cell;
        std::vector<int> volumes;
    };
    const Case cases[] = {
        {"A02 slides down on other ticks", C(0, 0, 0, fxA, 0x02), {32, 30, 28, 26, 24, 22}},
        {"A40 slides up", C(0, 0, 0, fxA, 0x40), {32, 36, 40, 44, 48, 52}},
        {"A0F clamps at 0", C(0, 0, 0, fxA, 0x0F), {32, 17, 2, 0, 0, 0}},
        {"C50 clamps at 64", C(0, 0, 0, fxC, 0x50), {64, 64, 64, 64, 64, 64}},
        {"EA5 once on tick 0", C(0, 0, 0, fxE, 0xA5), {37, 37, 37, 37, 37, 37}},
        {"EB5", C(0, 0, 0, fxE, 0xB5), {27, 27, 27, 27, 27, 27}},
        {"EC2 cuts on tick 2", C(0, 0, 0, fxE, 0xC2), {32, 32, 0, 0, 0, 0}},
        {"EC0 cuts at once", C(0, 0, 0, fxE, 0xC0), {0, 0, 0, 0, 0, 0}},
        {"column 0x18 sets 8", C(0, 0, 0x18), {8, 8, 8, 8, 8, 8}},
        {"column 0x65 slides down 5", C(0, 0, 0x65), {32, 27, 22, 17, 12, 7}},
        {"column 0x73 slides up 3", C(0, 0, 0x73), {32, 35, 38, 41, 44, 47}},
        {"column 0x84 fine down 4", C(0, 0, 0x84), {28, 28, 28, 28, 28, 28}},
        {"column 0x9F fine up 15", C(0, 0, 0x9F), {47, 47, 47, 47, 47, 47}},
        {"column before effect: C10 wins", C(0, 0, 0x40, fxC, 0x10), {16, 16, 16, 16, 16, 16}},
        {"T12 tremor: on 2 ticks, off 3", C(0, 0, 0, fxT, 0x12), {32, 32, 32, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        Module m = OnePattern(4);
        m.patterns[0].At(0, 0) = C(c4, 1, 0x30);
        m.patterns[0].At(1, 0) = c.cell;
        PlayRun run = PlayTicks(m, 12);
        EXPECT_EQ(Volumes(run, 0, 6, 6), c.volumes) << c.what;
    }
}

// The tremor silences the output volume only: once a row without tremor sets the volume, a
// delayed note's too, the channel sounds again (its silence does not last past the tremor).
TEST(SoundPlayer, TremorSilenceEndsWhenTheVolumeIsSet) {
    Module m = OnePattern(4);
    m.patterns[0].At(0, 0) = C(c4, 1, 0x30, fxT, 0x01);
    m.patterns[0].At(1, 0) = C(c4, 0, 0x28, fxE, 0xD1);
    PlayRun run = PlayTicks(m, 12);
    EXPECT_EQ(Volumes(run, 0, 0, 6), (std::vector<int>{32, 32, 0, 0, 32, 0}));
    EXPECT_EQ(Volumes(run, 0, 6, 6), (std::vector<int>{0, 24, 24, 24, 24, 24}));
}

// Panning: 8xx, the volume column's Px (x·16), its slides, L0 (hard left, an FT2 bug), Pxy.
TEST(SoundPlayer, PanningCommands) {
    struct Case {
        const char* what;
        Cell cell;
        std::vector<int> pans;
    };
    const Case cases[] = {
        {"840", C(0, 0, 0, 8, 0x40), {64, 64, 64}},
        {"column PF is 240", C(0, 0, 0xCF), {240, 240, 240}},
        {"column R3 slides right", C(0, 0, 0xE3), {128, 131, 134}},
        {"column L0 sets hard left", C(0, 0, 0xD0), {128, 0, 0}},
        {"P20 slides right by 2", C(0, 0, 0, fxP, 0x20), {128, 130, 132}},
        {"P04 slides left by 4", C(0, 0, 0, fxP, 0x04), {128, 124, 120}},
    };
    for (const Case& c : cases) {
        Module m = OnePattern(4);
        m.patterns[0].At(0, 0) = C(c4, 1);
        m.patterns[0].At(1, 0) = c.cell;
        PlayRun run = PlayTicks(m, 12);
        EXPECT_EQ(Column(run, 0, 6, 3, &XmTraceLine::pan), c.pans) << c.what;
    }
}

// Key-off without a volume envelope cuts the volume at once; with one it leaves the sustain
// point and the fadeout runs: points (0,64) (10,32) (20,32), sustain on point 1, fadeout 0x400,
// key-off on tick 48: full level on tick 0, half from tick 10, fade from tick 48, silent at 79.
TEST(SoundPlayer, KeyOffEnvelopeSustainAndFadeout) {
    Module m = OnePattern(16);
    xmtests::Instrument env = xmtests::Plain(xmtests::SquareLoop(32, 24000));
    env.vol.on = true;
    env.vol.points = {{0, 64}, {10, 32}, {20, 32}};
    env.vol.sustain = 1;
    env.fadeout = 0x400;
    m.instruments.push_back(env);
    m.patterns[0].At(0, 0) = C(c4, 2);
    m.patterns[0].At(8, 0) = C(keyOff);
    m.patterns[0].At(0, 1) = C(c4, 1);
    m.patterns[0].At(1, 1) = C(keyOff);
    m.patterns[0].At(2, 1) = C(c4);    // a note without instrument stays released
    m.patterns[0].At(3, 1) = C(0, 1);  // the instrument alone revives it
    PlayRun run = PlayTicks(m, 96);
    EXPECT_EQ(run.At(0, 0).volume, 64);
    EXPECT_EQ(run.At(5, 0).volume, 48);
    EXPECT_EQ(run.At(10, 0).volume, 32);
    EXPECT_EQ(run.At(47, 0).volume, 32);
    EXPECT_EQ(run.At(48, 0).volume, 31);
    EXPECT_EQ(run.At(78, 0).volume, 1);
    EXPECT_EQ(run.At(79, 0).volume, 0);
    EXPECT_EQ(Volumes(run, 1, 5, 2), (std::vector<int>{64, 0}));
    EXPECT_EQ(run.At(12, 1).volume, 0);
    EXPECT_EQ(run.At(12, 1).sample, 0);  // but the sample restarted
    EXPECT_EQ(run.At(18, 1).volume, 64);
}

// A loop envelope repeats between its loop points; a lone instrument number restarts it.
TEST(SoundPlayer, EnvelopeLoopAndRestart) {
    Module m = OnePattern(8);
    xmtests::Instrument env = xmtests::Plain(xmtests::SquareLoop(32, 24000));
    env.vol.on = true;
    env.vol.points = {{0, 0}, {2, 64}, {6, 32}};
    env.vol.loopStart = 1;
    env.vol.loopEnd = 2;
    m.instruments = {env};
    m.patterns[0].At(0, 0) = C(c4, 1);
    m.patterns[0].At(3, 0) = C(0, 1);
    PlayRun run = PlayTicks(m, 24);
    EXPECT_EQ(Volumes(run, 0, 0, 12), (std::vector<int>{0, 32, 64, 56, 48, 40, 64, 56, 48, 40, 64, 56}));
    EXPECT_EQ(Volumes(run, 0, 18, 3), (std::vector<int>{0, 32, 64}));
}

// Lxx moves the volume envelope; the panning envelope follows only when the volume envelope has
// its sustain flag (an FT2 bug kept for compatibility).
TEST(SoundPlayer, SetEnvelopePosition) {
    for (bool sustain : {true, false}) {
        Module m = OnePattern(4);
        xmtests::Instrument env = xmtests::Plain(xmtests::SquareLoop(32, 24000));
        env.vol.on = true;
        env.vol.points = {{0, 64}, {64, 0}};
        env.vol.sustain = sustain ? 1 : -1;
        env.pan.on = true;
        env.pan.points = {{0, 0}, {63, 63}};
        m.instruments = {env};
        m.patterns[0].At(0, 0) = C(c4, 1, 0, 8, 0x80);
        m.patterns[0].At(1, 0) = C(0, 0, 0, fxL, 32);
        PlayRun run = PlayTicks(m, 8);
        EXPECT_EQ(run.At(5, 0).volume, 59);
        EXPECT_EQ(run.At(6, 0).volume, 32) << "sustain " << sustain;
        EXPECT_EQ(run.At(6, 0).pan, sustain ? 128 : 24) << "sustain " << sustain;
    }
}

// Lxx onto a point: the envelope holds there when it is the sustain point, but goes on past it
// without looping when it ends the loop.
TEST(SoundPlayer, SetEnvelopePositionOntoAPoint) {
    for (bool sustain : {true, false}) {
        Module m = OnePattern(4);
        auto& vol = m.instruments[0].vol;
        vol.on = true;
        vol.points = {{0, 64}, {4, 32}, {8, 16}, {12, 0}};
        vol.sustain = sustain ? 2 : -1;
        vol.loopStart = sustain ? -1 : 1;
        vol.loopEnd = sustain ? -1 : 2;
        m.patterns[0].At(0, 0) = C(c4, 1);
        m.patterns[0].At(1, 0) = C(0, 0, 0, fxL, 8);
        PlayRun run = PlayTicks(m, 12);
        EXPECT_EQ(Volumes(run, 0, 0, 6), (std::vector<int>{64, 56, 48, 40, 32, 28})) << "sustain " << sustain;
        std::vector<int> after =
            sustain ? std::vector<int>{16, 16, 16, 16, 16, 16} : std::vector<int>{16, 12, 8, 4, 0, 0};
        EXPECT_EQ(Volumes(run, 0, 6, 6), after) << "sustain " << sustain;
    }
}

// Row order: pattern break to a BCD row, position jump, pattern loop (three passes), pattern
// delay (the rightmost EEx wins), and the loop's break row left set for the next pattern.
TEST(SoundPlayer, OrderFlowBreaksJumpsLoopsAndDelays) {
    Module m = OnePattern(8);
    m.speed = 1;
    m.patterns.emplace_back(8, 4);
    m.patterns.emplace_back(8, 4);
    m.orders = {0, 1, 2};
    auto& p0 = m.patterns[0];
    p0.At(0, 0) = C(c4, 1);
    p0.At(1, 1) = C(0, 0, 0, fxE, 0x60);
    p0.At(2, 1) = C(0, 0, 0, fxE, 0x62);
    p0.At(3, 2) = C(0, 0, 0, fxD, 0x12);  // to row 12 of the next pattern: it has 8, so row 0
    auto& p1 = m.patterns[1];
    p1.At(1, 0) = C(0, 0, 0, fxE, 0xE2);
    p1.At(1, 3) = C(0, 0, 0, fxE, 0xE1);
    p1.At(2, 0) = C(0, 0, 0, fxB, 2);
    auto& p2 = m.patterns[2];
    p2.At(3, 1) = C(0, 0, 0, fxE, 0x60);
    p2.At(4, 1) = C(0, 0, 0, fxE, 0x61);
    p2.At(5, 2) = C(0, 0, 0, fxD, 0x06);
    XmModule loaded = Load(m);
    PlayRun run = Play(loaded, 44100 * 4);
    EXPECT_TRUE(run.ended);
    std::vector<std::pair<int, int>> rows;
    for (size_t k = 0; k < run.lines.size(); k += 4) rows.push_back({run.lines[k].order, run.lines[k].row});
    std::vector<std::pair<int, int>> expected = {
        {0, 0}, {0, 1}, {0, 2}, {0, 1}, {0, 2}, {0, 1}, {0, 2}, {0, 3}, {1, 0}, {1, 1}, {1, 1},
        {1, 2}, {2, 0}, {2, 1}, {2, 2}, {2, 3}, {2, 4}, {2, 3}, {2, 4}, {2, 5}, {0, 6}, {0, 7},
    };
    // D06 on the last order wraps to row 6 of the restart order, not played yet; order 1 then
    // comes again and the song ends.
    EXPECT_EQ(rows, expected);
}

TEST(SoundPlayer, LoopThatJumpedMakesTheNextPatternStartAtItsRow) {
    Module m = OnePattern(4);
    m.speed = 1;
    m.patterns.emplace_back(4, 4);
    m.orders = {0, 1};
    m.patterns[0].At(0, 0) = C(c4, 1);
    m.patterns[0].At(2, 1) = C(0, 0, 0, fxE, 0x60);
    m.patterns[0].At(3, 1) = C(0, 0, 0, fxE, 0x61);
    m.patterns[1].At(0, 0) = C(keyOff);  // not empty, so it keeps its 4 rows
    XmModule loaded = Load(m);
    PlayRun run = Play(loaded, 44100);
    std::vector<std::pair<int, int>> rows;
    for (size_t k = 0; k < run.lines.size(); k += 4) rows.push_back({run.lines[k].order, run.lines[k].row});
    std::vector<std::pair<int, int>> expected = {{0, 0}, {0, 1}, {0, 2}, {0, 3}, {0, 2}, {0, 3}, {1, 2}, {1, 3}};
    EXPECT_EQ(rows, expected);
}

std::vector<std::pair<int, int>> RowsPlayed(const PlayRun& run) {
    std::vector<std::pair<int, int>> rows;
    for (size_t k = 0; k < run.lines.size(); k += 4)
        if (run.lines[k].tick == 0) rows.push_back({run.lines[k].order, run.lines[k].row});
    return rows;
}

// The song ends at the first row that comes again in the same loop state: loops that restart
// each other end there, and a jump or a restart into an order not yet played goes on.
TEST(SoundPlayer, SongEndsAtTheFirstRowThatComesAgainInTheSameLoopState) {
    struct Case {
        const char* name;
        std::vector<uint8_t> orders;
        int restart;
        std::vector<std::tuple<int, int, int, int, int>> effects;  // pattern, row, channel, effect, parameter
        std::vector<std::pair<int, int>> rows;
    };
    std::vector<std::pair<int, int>> endless = {{0, 0}, {0, 1}, {0, 2}};
    for (int pass = 0; pass < 15; pass++) endless.insert(endless.end(), {{0, 1}, {0, 2}});
    endless.push_back({0, 3});  // then E6F sets the counter to 15 again and row 1 would repeat
    const Case cases[] = {
        {"E60 E60 E6F E6F",
         {0},
         0,
         {{0, 0, 1, fxE, 0x60}, {0, 1, 1, fxE, 0x60}, {0, 2, 1, fxE, 0x6F}, {0, 3, 1, fxE, 0x6F}},
         endless},
        {"a jump back into an order not played yet",
         {0, 1, 2},
         0,
         {{0, 0, 1, fxB, 2}, {2, 0, 1, fxB, 1}},
         {{0, 0}, {2, 0}, {1, 0}, {1, 1}}},
        {"a restart into an order not played yet",
         {0, 1, 2},
         1,
         {{0, 0, 1, fxB, 2}},
         {{0, 0}, {2, 0}, {2, 1}, {1, 0}, {1, 1}}},
        {"a jump back to an order played: the end", {0, 1}, 0, {{1, 1, 1, fxB, 0}}, {{0, 0}, {0, 1}, {1, 0}, {1, 1}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Module m = OnePattern(c.orders.size() > 1 ? 2 : 4);
        m.speed = 1;
        while (m.patterns.size() < c.orders.size()) m.patterns.emplace_back(m.patterns[0].rows, 4);
        for (auto& p : m.patterns) p.At(0, 0) = C(c4, 1);  // no pattern is empty
        m.orders = c.orders;
        m.restart = c.restart;
        for (auto [pattern, row, channel, fx, param] : c.effects)
            m.patterns[size_t(pattern)].At(row, channel) = C(0, 0, 0, fx, param);
        XmModule loaded = Load(m);
        PlayRun run = Play(loaded, 44100 * 4);
        EXPECT_TRUE(run.ended);
        EXPECT_EQ(RowsPlayed(run), c.rows);
    }
}

// The record of rows played stays within its fixed size: rows outside loops are kept exactly,
// and the table of loop states starts over when it fills, yet still finds a loop that repeats.
TEST(SoundPlayer, VisitedRowRecordIsBoundedAndStillFindsRepeats) {
    auto visited = std::make_unique<XmVisited>();
    XmChannel ch[4];
    for (int order = 0; order < 256; order++)
        for (int row = 0; row < 256; row++) ASSERT_FALSE(xmplay::Revisited(*visited, order, row, ch, 4));
    EXPECT_TRUE(xmplay::Revisited(*visited, 255, 255, ch, 4));
    EXPECT_TRUE(xmplay::Revisited(*visited, 0, 0, ch, 4));
    // Far more distinct loop states than the table holds, then a cycle of ten that comes again.
    for (int k = 0; k < 4 * XmVisited::loopStateSlots; k++) {
        ch[0].loopCount = 1 + k % 15;
        ch[1].loopCount = k / 15 % 16;
        ASSERT_FALSE(xmplay::Revisited(*visited, 7, k / 240, ch, 4)) << k;
    }
    ch[1].loopCount = 0;
    for (int pass = 0; pass < 2; pass++) {
        for (int k = 0; k < 10; k++) {
            ch[0].loopCount = 1 + k;
            EXPECT_EQ(xmplay::Revisited(*visited, 9, k, ch, 4), pass == 1) << pass << " " << k;
        }
    }
}

// Speed and BPM: a tick lasts floor(5·44100 / (2·BPM)) frames; a BPM change applies to the
// tick in which it is read; the song plays once and stops at its end.
TEST(SoundPlayer, TickLengthFollowsBpmAndTheSongEnds) {
    Module m = OnePattern(4);
    m.patterns[0].At(0, 0) = C(c4, 1);
    m.patterns[0].At(1, 0) = C(0, 0, 0, fxF, 0x20);  // BPM 32
    m.patterns[0].At(2, 0) = C(0, 0, 0, fxF, 2);     // speed 2
    m.patterns[0].At(3, 0) = C(0, 0, 0, fxF, 0xFF);  // BPM 255
    XmModule loaded = Load(m);
    PlayRun run = Play(loaded, 44100 * 10);
    EXPECT_TRUE(run.ended);
    EXPECT_EQ(run.frames, 6u * 882 + 6u * 3445 + 2u * 3445 + 2u * 432);
    EXPECT_EQ(run.lines.size(), size_t(6 + 6 + 2 + 2) * 4);
}

// Looping: after the last order the song goes on at the restart position, for ever.
TEST(SoundPlayer, LoopingWrapsToTheRestartPosition) {
    Module m = OnePattern(2);
    m.speed = 1;
    m.patterns.emplace_back(2, 4);
    m.orders = {0, 1};
    m.restart = 1;
    m.patterns[0].At(0, 0) = C(c4, 1);
    XmModule loaded = Load(m);
    auto player = std::make_unique<XmPlayer>();
    XmPlayerStart(player.get(), &loaded, 44100, true);
    std::vector<int16_t> pcm(2 * 882 * 20);
    EXPECT_EQ(XmRender16(player.get(), pcm.data(), 882 * 20), 882u * 20);
    EXPECT_FALSE(player->ended);
    EXPECT_EQ(player->order, 1);
}

// Note delay fires the cell on its tick (again the last note when it has none); a delay at or
// past the speed swallows the note. Retrigger restarts the sample every x ticks.
TEST(SoundPlayer, NoteDelayAndRetrigger) {
    Module m = OnePattern(4);
    m.patterns[0].At(0, 0) = C(c4, 1, 0, fxE, 0xD3);
    m.patterns[0].At(1, 0) = C(0, 1, 0, fxE, 0xD2);
    m.patterns[0].At(0, 1) = C(c4, 1, 0, fxE, 0xD6);
    m.patterns[0].At(0, 2) = C(c4, 1, 0, fxE, 0x92);
    PlayRun run = PlayTicks(m, 12);
    EXPECT_EQ(run.At(2, 0).sample, -1);
    EXPECT_EQ(run.At(3, 0).sample, 0);
    EXPECT_GT(run.At(7, 0).sample, 0);
    EXPECT_EQ(run.At(8, 0).sample, 0);
    EXPECT_EQ(run.At(8, 0).note, c4);
    for (int t = 0; t < 6; t++) EXPECT_EQ(run.At(t, 1).sample, -1);
    std::vector<int> pos = Positions(run, 2, 0, 6);
    EXPECT_EQ(pos[0], 0);
    EXPECT_EQ(pos[2], 0);
    EXPECT_EQ(pos[4], 0);
    EXPECT_GT(pos[1], 0);
    EXPECT_GT(pos[3], 0);
}

// A delayed key-off brings the sample's volume and panning back even without an instrument
// number (the reference player's behaviour), then releases the envelope as usual; without a
// volume envelope the key-off still cuts the note, and only the panning comes back.
TEST(SoundPlayer, DelayedKeyOffRestoresVolumeAndPanning) {
    Module m = OnePattern(4);
    m.instruments.push_back(m.instruments[0]);
    m.instruments[0].vol.on = true;
    m.instruments[0].vol.points = {{0, 64}, {4, 64}};
    m.instruments[0].vol.sustain = 1;
    m.instruments[0].samples[0].pan = 0;
    m.instruments[1].samples[0].pan = 0;
    for (int ch = 0; ch < 2; ch++) {
        m.patterns[0].At(0, ch) = C(c4, ch + 1, 0x30, 8, 0xC0);
        m.patterns[0].At(1, ch) = C(keyOff, 0, 0, fxE, 0xD3);
    }
    PlayRun run = PlayTicks(m, 12);
    EXPECT_EQ(run.At(8, 0).volume, 32);
    EXPECT_EQ(run.At(8, 0).pan, 0xC0);
    EXPECT_EQ(run.At(9, 0).volume, 64);
    EXPECT_EQ(run.At(9, 0).pan, 0);
    EXPECT_EQ(run.At(8, 1).volume, 32);
    EXPECT_EQ(run.At(9, 1).volume, 0);
    EXPECT_EQ(run.At(9, 1).pan, 0);
}

// A note outside the range after the relative note keeps the sample playing at its pitch, but
// the instrument number takes the new instrument's fadeout; one below the range restarts the
// (new) sample at the pitch the channel had; further below nothing happens.
TEST(SoundPlayer, NotesOutsideTheRange) {
    Module m = OnePattern(4);
    m.instruments[0].fadeout = 0x400;
    m.instruments.push_back(m.instruments[0]);
    m.instruments[1].fadeout = 0x2000;
    m.instruments[1].samples[0].relNote = 24;
    m.instruments.push_back(m.instruments[0]);
    m.instruments[2].samples[0].relNote = -13;
    for (int ch = 0; ch < 3; ch++) m.patterns[0].At(0, ch) = C(c4, 1);
    m.patterns[0].At(1, 0) = C(96, 2);  // B-7 + 24: past the top
    m.patterns[0].At(2, 0) = C(keyOff, 0, 0x50);
    m.patterns[0].At(1, 1) = C(13, 3);  // C-1 - 13: one below the bottom
    m.patterns[0].At(1, 2) = C(1, 3);   // C-0 - 13
    PlayRun run = PlayTicks(m, 16);
    EXPECT_GT(run.At(6, 0).sample, 0);
    EXPECT_EQ(run.At(6, 0).period, c4Period);
    EXPECT_EQ(Volumes(run, 0, 12, 4), (std::vector<int>{48, 32, 16, 0}));
    EXPECT_EQ(run.At(6, 1).sample, 0);
    EXPECT_EQ(run.At(6, 1).period, c4Period);
    EXPECT_GT(run.At(6, 2).sample, 0);
    EXPECT_EQ(run.At(6, 2).period, c4Period);
}

// A note with an instrument number past the module's instruments is cut and leaves volume 0 and
// centre panning; the envelopes of the last valid instrument stand still until it plays again. A
// note mapped to an empty sample is cut too, but takes that sample's volume and panning.
TEST(SoundPlayer, InvalidInstrumentsAndEmptySamples) {
    Module m = OnePattern(4);
    m.instruments[0].vol.on = true;
    m.instruments[0].vol.points = {{0, 64}, {8, 0}};
    m.instruments[0].samples[0].pan = 0;
    m.instruments.push_back(xmtests::Plain(xmtests::SquareLoop(32, 24000)));
    xmtests::Sample empty;
    empty.volume = 8;
    empty.pan = 255;
    m.instruments[1].samples.push_back(empty);
    m.instruments[1].sampleMap[c4 + 11] = 1;
    m.patterns[0].At(0, 0) = C(c4, 1);
    m.patterns[0].At(1, 0) = C(c4, 9);
    m.patterns[0].At(2, 0) = C(0, 1);
    m.patterns[0].At(3, 0) = C(c4, 0, 0x50);
    m.patterns[0].At(0, 1) = C(c4, 2);
    m.patterns[0].At(1, 1) = C(c4 + 12, 2);
    m.patterns[0].At(2, 1) = C(0, 2);
    m.patterns[0].At(3, 1) = C(c4);
    PlayRun run = PlayTicks(m, 20);
    EXPECT_EQ(Volumes(run, 0, 0, 6), (std::vector<int>{64, 56, 48, 40, 32, 24}));
    EXPECT_EQ(run.At(6, 0).sample, -1);
    EXPECT_EQ(run.At(12, 0).volume, 0);
    EXPECT_EQ(run.At(12, 0).pan, 128);
    EXPECT_EQ(Volumes(run, 0, 18, 2), (std::vector<int>{16, 8}));
    EXPECT_EQ(run.At(6, 1).sample, -1);
    EXPECT_EQ(run.At(18, 1).sample, 0);
    EXPECT_EQ(run.At(18, 1).volume, 8);
    EXPECT_EQ(run.At(18, 1).pan, 255);
}

// Multi retrig R53 after a note with instrument at speed 6: FT2 counts tick 0 unless the volume
// column sets a nonzero volume, so the retriggers fall on ticks 2 and 5 (also with a volume-
// column panning); with a set-volume on 3 only. Each retrigger applies the volume change (3: −4).
TEST(SoundPlayer, MultiRetrigCountsTickZeroWithAnEmptyVolumeColumn) {
    Module m = OnePattern(4);
    m.patterns[0].At(0, 0) = C(c4, 1, 0, fxR, 0x53);
    m.patterns[0].At(0, 1) = C(c4, 1, 0x40, fxR, 0x33);
    m.patterns[0].At(0, 2) = C(c4, 1, 0xC8, fxR, 0x83);
    PlayRun run = PlayTicks(m, 6);
    std::vector<int> c = Positions(run, 2, 0, 6);
    EXPECT_EQ(c[2], 0);
    EXPECT_EQ(c[5], 0);
    EXPECT_GT(c[3], 0);
    std::vector<int> a = Positions(run, 0, 0, 6);
    EXPECT_EQ(a[2], 0);
    EXPECT_EQ(a[5], 0);
    EXPECT_GT(a[3], 0);
    EXPECT_EQ(Volumes(run, 0, 0, 6), (std::vector<int>{64, 64, 48, 48, 48, 32}));
    std::vector<int> b = Positions(run, 1, 0, 6);
    EXPECT_GT(b[2], 0);
    EXPECT_EQ(b[3], 0);
    EXPECT_EQ(Volumes(run, 1, 0, 6), (std::vector<int>{48, 48, 48, 48, 48, 48}));  // set-volume re-applied
}

// Kxx keys off at tick xx; K00 ignores the note of its cell; a Kxx past the row does nothing, also
// when a pattern delay repeats the row (each pass counts its ticks from 0). K00 with an instrument
// number brings back the sample's volume and panning, with a volume envelope too.
TEST(SoundPlayer, KeyOffEffect) {
    Module m = OnePattern(4);
    m.instruments.push_back(m.instruments[0]);
    m.instruments[1].vol.on = true;
    m.instruments[1].vol.points = {{0, 64}, {4, 64}};
    m.instruments[1].vol.sustain = 1;
    m.instruments[1].fadeout = 0x2000;
    m.instruments[1].samples[0].volume = 32;
    m.patterns[0].At(0, 0) = C(c4, 1, 0, fxK, 2);
    m.patterns[0].At(0, 1) = C(c4, 1, 0, fxK, 9);
    m.patterns[0].At(2, 1) = C(c4, 1, 0, fxK, 7);
    m.patterns[0].At(2, 0) = C(0, 0, 0, fxE, 0xE1);
    m.patterns[0].At(0, 2) = C(c4, 1);
    m.patterns[0].At(1, 2) = C(c4 + 12, 0, 0, fxK, 0);
    m.patterns[0].At(0, 3) = C(c4, 2, 0x50, 8, 0);
    m.patterns[0].At(1, 3) = C(c4 + 12, 2, 0, fxK, 0);
    PlayRun run = PlayTicks(m, 24);
    EXPECT_EQ(Volumes(run, 0, 0, 4), (std::vector<int>{64, 64, 0, 0}));
    EXPECT_EQ(Volumes(run, 1, 0, 6), (std::vector<int>{64, 64, 64, 64, 64, 64}));
    EXPECT_EQ(Volumes(run, 1, 12, 12), std::vector<int>(12, 64));
    EXPECT_EQ(run.At(6, 2).volume, 0);
    EXPECT_EQ(run.At(6, 2).period, c4Period);  // the note was not played
    EXPECT_EQ(Volumes(run, 3, 5, 4), (std::vector<int>{64, 24, 16, 8}));
    EXPECT_EQ(run.At(6, 3).pan, 128);
}

// 9xx starts the sample at xx·256 frames, remembers xx, and silences a start past the end; a 9xx
// that plays no note (an instrument number alone, beside a tone portamento) leaves the memory.
TEST(SoundPlayer, SampleOffset) {
    Module m = OnePattern(8);
    m.instruments = {xmtests::Plain(xmtests::Pluck(6000, 1))};
    m.patterns[0].At(0, 0) = C(c4, 1, 0, 9, 0x08);
    m.patterns[0].At(1, 0) = C(c4, 1, 0, 9, 0x00);
    m.patterns[0].At(2, 0) = C(c4, 1, 0, 9, 0x18);
    m.patterns[0].At(3, 0) = C(c4, 1, 0, 9, 0x04);
    m.patterns[0].At(4, 0) = C(0, 1, 0, 9, 0x02);
    m.patterns[0].At(5, 0) = C(c4, 0, 0xF8, 9, 0x01);
    m.patterns[0].At(6, 0) = C(c4, 1, 0, 9, 0x00);
    PlayRun run = PlayTicks(m, 42);
    EXPECT_EQ(run.At(0, 0).sample, 2048);
    EXPECT_EQ(run.At(6, 0).sample, 2048);
    EXPECT_EQ(run.At(12, 0).sample, -1);
    EXPECT_EQ(run.At(18, 0).sample, 1024);
    EXPECT_GT(run.At(30, 0).sample, 1024 + 6 * 100);  // the porta row did not restart it
    EXPECT_EQ(run.At(36, 0).sample, 1024);
}

// Global volume scales every channel; a change made in a channel reaches the channels to its
// left on the same tick, as the reference player does.
TEST(SoundPlayer, GlobalVolumeAndItsChannelOrder) {
    Module m = OnePattern(4);
    for (int ch = 0; ch < 3; ch++) m.patterns[0].At(0, ch) = C(c4, 1);
    m.patterns[0].At(0, 1) = C(c4, 1, 0, fxG, 0x20);
    m.patterns[0].At(1, 1) = C(0, 0, 0, fxH, 0x04);
    PlayRun run = PlayTicks(m, 8);
    for (int ch = 0; ch < 3; ch++) {
        EXPECT_EQ(run.At(0, ch).volume, 32) << ch;
        EXPECT_EQ(run.At(6, ch).volume, 32) << ch;
        EXPECT_EQ(run.At(7, ch).volume, 28) << ch;
    }
}

// Pitch: relative note and finetune (FT2 keeps 1/16 semitone), E5x, the Amiga table's C-4, and
// a note outside 0..118 after the relative note is not played.
TEST(SoundPlayer, PitchFromRelativeNoteFinetuneAndTable) {
    struct Case {
        const char* what;
        int relNote, finetune;
        bool linear;
        Cell cell;
        int period;  // -1: no voice
    };
    const Case cases[] = {
        {"C-4", 0, 0, true, C(c4, 1), 4608},
        {"relative +12", 12, 0, true, C(c4, 1), 4608 - 768},
        {"finetune 127 acts as 120", 0, 127, true, C(c4, 1), 4608 - 60},
        {"finetune -128", 0, -128, true, C(c4, 1), 4608 + 64},
        {"E5F on the note", 0, 0, true, C(c4, 1, 0, fxE, 0x5F), 4608 - 56},
        {"Amiga C-4", 0, 0, false, C(c4, 1), 1712},
        {"Amiga C-5", 0, 0, false, C(c4 + 12, 1), 856},
        {"Amiga C-4 finetune +64 from the table", 0, 64, false, C(c4, 1), 1664},
        {"Amiga E-2", 0, 0, false, C(c4 - 24 + 4, 1), 5424},
        {"note past B-9", 30, 0, true, C(96, 1), -1},
    };
    for (const Case& c : cases) {
        Module m = OnePattern(2);
        m.linear = c.linear;
        m.instruments[0].samples[0].relNote = c.relNote;
        m.instruments[0].samples[0].finetune = c.finetune;
        m.patterns[0].At(0, 0) = c.cell;
        PlayRun run = PlayTicks(m, 1);
        if (c.period < 0)
            EXPECT_EQ(run.At(0, 0).sample, -1) << c.what;
        else
            EXPECT_EQ(run.At(0, 0).period, c.period) << c.what;
    }
}

// Vibrato 4xy offsets the output period by table·depth/32, below the note in the first half;
// tick 0 of a row that goes on with it applies it without moving on; the base pitch returns on
// the next row when the vibrato stops.
TEST(SoundPlayer, VibratoAndItsEnd) {
    Module m = OnePattern(4);
    m.patterns[0].At(0, 0) = C(c4, 1, 0, 4, 0x88);
    m.patterns[0].At(1, 0) = C(0, 0, 0, 4, 0);
    m.patterns[0].At(2, 0) = C(0, 0, 0, 0, 0);
    PlayRun run = PlayTicks(m, 13);
    // position advances 32 per tick: table[0], [8], [16], [24], [32 -> second half, 0]
    EXPECT_EQ(Periods(run, 0, 0, 6),
              (std::vector<int>{4608, 4608, 4608 + 180 * 8 / 32, 4608 + 255 * 8 / 32, 4608 + 180 * 8 / 32, 4608}));
    EXPECT_EQ(Periods(run, 0, 6, 3), (std::vector<int>{4608 - 180 * 8 / 32, 4608 - 180 * 8 / 32, 4608 - 255 * 8 / 32}));
    EXPECT_EQ(run.At(12, 0).period, 4608);
}

// Tremolo: table·depth/64 above the volume in the first half; applied on tick 0 at its current
// position without moving it, and given up when the next row has no tremolo (both as the
// reference player does).
TEST(SoundPlayer, TremoloAndItsEnd) {
    Module m = OnePattern(4);
    m.patterns[0].At(0, 0) = C(c4, 1, 0x30);
    m.patterns[0].At(1, 0) = C(0, 0, 0, 7, 0x48);
    m.patterns[0].At(2, 0) = C(0, 0, 0, 7, 0x00);
    PlayRun run = PlayTicks(m, 19);
    EXPECT_EQ(Volumes(run, 0, 6, 6),
              (std::vector<int>{32, 32, 32 + 97 * 8 / 64, 32 + 180 * 8 / 64, 32 + 235 * 8 / 64, 32 + 255 * 8 / 64}));
    EXPECT_EQ(run.At(12, 0).volume, 32 + 235 * 8 / 64);  // tick 0 of the next tremolo row: position 80
    EXPECT_EQ(run.At(18, 0).volume, 32);
}

// Instrument auto-vibrato, square wave at full depth 8 without sweep, rate 32: the position
// advances before it is read, so the square turns after the third tick.
TEST(SoundPlayer, AutoVibrato) {
    Module m = OnePattern(2);
    m.instruments[0].vibType = 1;
    m.instruments[0].vibDepth = 8;
    m.instruments[0].vibRate = 32;
    m.patterns[0].At(0, 0) = C(c4, 1);
    PlayRun run = PlayTicks(m, 6);
    EXPECT_EQ(Periods(run, 0, 0, 6), (std::vector<int>{4600, 4600, 4600, 4616, 4616, 4616}));
}

}  // namespace
