// The sound layer's calls as the program makes them, over the null output (frames pulled by the
// test as the output thread would): opening and closing, loading from memory, looping, playing
// from the first order, pause / start / stop, freeing, and the run-down and fade-in at cuts.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <string>

#include "sound/bass.h"
#include "sound/bass_test.h"
#include "tests/sound_fixtures.h"

using namespace soundtest;

namespace {

constexpr uint32_t programFlags = 2070;

class SoundLayer : public ::testing::Test {
protected:
    void SetUp() override {
        BassTestReset();
        BassTestSetOutput(BassOutputKind::null);
    }
    void TearDown() override { BassTestReset(); }
};

std::vector<int16_t> Pull(uint32_t frames) {
    std::vector<int16_t> pcm(2 * size_t(frames));
    BassTestPull(pcm.data(), frames);
    return pcm;
}

bool Silent(const std::vector<int16_t>& pcm) {
    for (int16_t v : pcm)
        if (v) return false;
    return true;
}

using Frame = std::array<int16_t, 2>;

Frame LastFrame(const std::vector<int16_t>& pcm) { return {pcm[pcm.size() - 2], pcm[pcm.size() - 1]}; }

// What follows a cut: the expected frames with the frame sent before the cut running down to
// zero on top of them over the fade, so that the output does not jump; exact after the fade.
void ExpectAfterCut(const std::vector<int16_t>& got, const std::vector<int16_t>& expected, Frame before) {
    ASSERT_EQ(got.size(), expected.size());
    ASSERT_GT(got.size(), 2 * size_t(bassFadeFrames));
    for (uint32_t i = 0; i < bassFadeFrames; i++) {
        for (uint32_t ch = 0; ch < 2; ch++) {
            double left = double(bassFadeFrames - i) / double(bassFadeFrames + 1);
            double want = expected[2 * i + ch] + before[ch] * left;
            ASSERT_NEAR(got[2 * i + ch], want, 2.0) << "frame " << i << " channel " << ch;
        }
    }
    EXPECT_TRUE(std::equal(got.begin() + 2 * bassFadeFrames, got.end(), expected.begin() + 2 * bassFadeFrames));
}

std::vector<int16_t> Silence(uint32_t frames) { return std::vector<int16_t>(2 * size_t(frames), 0); }

// What the replayer renders for the module from its first order.
std::vector<int16_t> Reference(const std::vector<uint8_t>& bytes, uint32_t frames, bool loop) {
    XmModule module;
    EXPECT_EQ(XmLoad(bytes.data(), bytes.size(), &module, nullptr), 1);
    auto player = std::make_unique<XmPlayer>();
    XmPlayerStart(player.get(), &module, 44100, loop);
    std::vector<int16_t> pcm(2 * size_t(frames));
    XmRender16(player.get(), pcm.data(), frames);
    return pcm;
}

// A short song: 4 rows at speed 6, a note on each row (0.48 s).
std::vector<uint8_t> ShortSong() {
    Module m = OnePattern(4);
    for (int r = 0; r < 4; r++) m.patterns[0].At(r, 0) = C(c4 + 3 * r, 1);
    return xmtests::Write(m);
}
constexpr uint32_t shortSongFrames = 24 * 882;

TEST_F(SoundLayer, InitFailsWithoutADevice) {
    BassTestSetOutput(BassOutputKind::failing);
    int window = 0;
    EXPECT_EQ(BASS_Init(-1, 44100, 32, &window), 0);
    EXPECT_FALSE(BassTestState().initialized);
    std::vector<uint8_t> song = ShortSong();
    EXPECT_EQ(BASS_MusicLoad(1, song.data(), 0, 0, programFlags), 0u);
    EXPECT_EQ(BASS_MusicPlay(1), 0);
    EXPECT_EQ(BASS_Free(), 0);
}

TEST_F(SoundLayer, InitOpensOnceAndRecordsItsArguments) {
    int window = 0;
    BassTestClearCalls();
    EXPECT_EQ(BASS_Init(-1, 44100, 32, &window), 1);
    EXPECT_EQ(BASS_Init(-1, 44100, 32, &window), 0);  // already open
    BassState s = BassTestState();
    EXPECT_TRUE(s.initialized);
    EXPECT_TRUE(s.outputRunning);
    EXPECT_EQ(s.rate, 44100u);
    EXPECT_EQ(s.window, &window);
    std::vector<uint8_t> song = ShortSong();
    uint32_t h = BASS_MusicLoad(1, song.data(), 0, 0, programFlags);
    BASS_MusicPlay(h);
    BASS_MusicFree(0);
    std::vector<std::string> expected = {"BASS_Init(-1,44100,32,<window>)", "BASS_Init(-1,44100,32,<window>)",
                                         "BASS_MusicLoad(1,<data>,0,0,2070)", "BASS_MusicPlay(1)", "BASS_MusicFree(0)"};
    EXPECT_EQ(BassTestCalls(), expected);
}

// Length 0: the module is measured from its headers (junk after it is not read as part of it);
// the bytes are copied, so the caller may free them once MusicPlay has returned.
TEST_F(SoundLayer, LoadsFromMemoryAndNeedsTheBytesNoLonger) {
    ASSERT_EQ(BASS_Init(-1, 44100, 32, nullptr), 1);
    std::vector<uint8_t> song = ReadTune("brm-zidr.xm");
    std::vector<int16_t> expected = Reference(song, 44100, true);
    auto copy = std::make_unique<uint8_t[]>(song.size() + 64);
    std::memcpy(copy.get(), song.data(), song.size());
    std::memset(copy.get() + song.size(), 0xEE, 64);
    uint32_t h = BASS_MusicLoad(1, copy.get(), 0, 0, programFlags);
    ASSERT_NE(h, 0u);
    ASSERT_EQ(BASS_MusicPlay(h), 1);
    std::memset(copy.get(), 0, song.size());
    copy.reset();  // freed: ASan reports any later read
    EXPECT_EQ(Pull(44100), expected);
    EXPECT_EQ(BassTestState().playing, h);
}

// mem 0: the module is read from a file, from the offset on; a missing file or an offset past its
// end loads nothing.
TEST_F(SoundLayer, LoadsFromAFile) {
    ASSERT_EQ(BASS_Init(-1, 44100, 32, nullptr), 1);
    std::vector<uint8_t> song = ReadTune("brm-zidr.xm");
    std::string path = ::testing::TempDir() + "sound_layer_load.bin";
    std::FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::vector<uint8_t> junk(20000, 0x5A);  // longer than one read of the loader
    ASSERT_EQ(std::fwrite(junk.data(), 1, junk.size(), f), junk.size());
    ASSERT_EQ(std::fwrite(song.data(), 1, song.size(), f), song.size());
    std::fclose(f);

    uint32_t h = BASS_MusicLoad(0, path.c_str(), uint32_t(junk.size()), 0, programFlags);
    ASSERT_NE(h, 0u);
    ASSERT_EQ(BASS_MusicPlay(h), 1);
    EXPECT_EQ(Pull(20000), Reference(song, 20000, true));
    EXPECT_EQ(BASS_MusicLoad(0, path.c_str(), 0, 0, programFlags), 0u);  // junk first
    EXPECT_EQ(BASS_MusicLoad(0, path.c_str(), uint32_t(junk.size() + song.size() + 1), 0, programFlags), 0u);
    std::remove(path.c_str());
    EXPECT_EQ(BASS_MusicLoad(0, path.c_str(), uint32_t(junk.size()), 0, programFlags), 0u);
    EXPECT_EQ(BassTestState().loadedCount, 1u);
}

TEST_F(SoundLayer, BadModulesGiveZero) {
    ASSERT_EQ(BASS_Init(-1, 44100, 32, nullptr), 1);
    std::vector<uint8_t> junk(4096, 0x41);
    EXPECT_EQ(BASS_MusicLoad(1, junk.data(), 0, 0, programFlags), 0u);
    EXPECT_EQ(BASS_MusicLoad(1, nullptr, 0, 0, programFlags), 0u);
    std::vector<uint8_t> song = ShortSong();
    // A version FT2 does not load, with its size given, and inside a zeroed buffer with length 0.
    std::vector<uint8_t> padded(song.begin(), song.end() - 10);
    padded[58] = 0x05;
    EXPECT_EQ(BASS_MusicLoad(1, padded.data(), 0, uint32_t(padded.size()), programFlags), 0u);
    padded.resize(song.size() + 4096, 0);
    EXPECT_EQ(BASS_MusicLoad(1, padded.data(), 0, 0, programFlags), 0u);
    EXPECT_EQ(BassTestState().loadedCount, 0u);
    EXPECT_EQ(BASS_MusicLoad(1, song.data(), 0, uint32_t(song.size()), programFlags), 1u);
}

// Flag 2070 includes the loop bit: the song goes on past its end. Without it the song ends and
// the output falls silent.
TEST_F(SoundLayer, LoopFlagDecidesWhetherTheSongEnds) {
    ASSERT_EQ(BASS_Init(-1, 44100, 32, nullptr), 1);
    std::vector<uint8_t> song = ShortSong();
    uint32_t looped = BASS_MusicLoad(1, song.data(), 0, 0, programFlags);
    ASSERT_EQ(BASS_MusicPlay(looped), 1);
    std::vector<int16_t> looping = Pull(3 * shortSongFrames);
    EXPECT_EQ(looping, Reference(song, 3 * shortSongFrames, true));
    EXPECT_EQ(BassTestState().playing, looped);
    BASS_MusicFree(looped);

    uint32_t once = BASS_MusicLoad(1, song.data(), 0, 0, 0);
    ASSERT_EQ(BASS_MusicPlay(once), 1);
    ExpectAfterCut(Pull(shortSongFrames), Reference(song, shortSongFrames, false), LastFrame(looping));
    EXPECT_TRUE(Silent(Pull(shortSongFrames)));
    EXPECT_EQ(BassTestState().playing, 0u);
}

TEST_F(SoundLayer, PlayStartsFromTheFirstOrderEveryTime) {
    ASSERT_EQ(BASS_Init(-1, 44100, 32, nullptr), 1);
    std::vector<uint8_t> song = ReadTune("brm-kibd.xm");
    uint32_t h = BASS_MusicLoad(1, song.data(), 0, 0, programFlags);
    ASSERT_EQ(BASS_MusicPlay(h), 1);
    std::vector<int16_t> first = Pull(30000);
    Frame before = LastFrame(Pull(50000));
    ASSERT_EQ(BASS_MusicPlay(h), 1);
    ExpectAfterCut(Pull(30000), first, before);
    EXPECT_FALSE(Silent(first));
}

// Pause holds the music where it is and Start resumes it from there, faded in; Stop stops the
// music too, so after Stop and Start only a new MusicPlay is heard. Each cut runs the last frame
// down instead of jumping to silence. Both work before any tune is loaded.
TEST_F(SoundLayer, PauseStartAndStop) {
    ASSERT_EQ(BASS_Init(-1, 44100, 32, nullptr), 1);
    EXPECT_EQ(BASS_Pause(), 1);
    EXPECT_TRUE(BassTestState().paused);
    EXPECT_EQ(BASS_Start(), 1);
    EXPECT_FALSE(BassTestState().paused);

    std::vector<uint8_t> song = ReadTune("brm-vimb.xm");
    std::vector<int16_t> expected = Reference(song, 40000, true);
    uint32_t h = BASS_MusicLoad(1, song.data(), 0, 0, programFlags);
    ASSERT_EQ(BASS_MusicPlay(h), 1);
    std::vector<int16_t> got = Pull(15000);
    Frame before = LastFrame(got);
    ASSERT_TRUE(before[0] != 0 || before[1] != 0);
    BASS_Pause();
    EXPECT_FALSE(BassTestState().outputRunning);
    ExpectAfterCut(Pull(5000), Silence(5000), before);
    // It goes on from where it paused, faded in.
    BASS_Start();
    std::vector<int16_t> rest = Pull(25000);
    EXPECT_EQ(got, std::vector<int16_t>(expected.begin(), expected.begin() + 30000));
    for (uint32_t i = 0; i < 2 * bassFadeFrames; i++) {
        double gain = double(i / 2) / double(bassFadeFrames);
        ASSERT_NEAR(rest[i], expected[30000 + i] * gain, 1.0) << i;
    }
    EXPECT_TRUE(
        std::equal(rest.begin() + 2 * bassFadeFrames, rest.end(), expected.begin() + 30000 + 2 * bassFadeFrames));

    BASS_Stop();
    ExpectAfterCut(Pull(4000), Silence(4000), LastFrame(rest));
    BASS_Start();
    EXPECT_TRUE(Silent(Pull(4000)));
    EXPECT_EQ(BassTestState().playing, 0u);
    ASSERT_EQ(BASS_MusicPlay(h), 1);
    EXPECT_EQ(Pull(10000), std::vector<int16_t>(expected.begin(), expected.begin() + 20000));
}

TEST_F(SoundLayer, FreeingModulesAndTheDevice) {
    EXPECT_EQ(BASS_MusicFree(0), 0);  // before Init too
    ASSERT_EQ(BASS_Init(-1, 44100, 32, nullptr), 1);
    std::vector<uint8_t> song = ShortSong();
    uint32_t a = BASS_MusicLoad(1, song.data(), 0, 0, programFlags);
    uint32_t b = BASS_MusicLoad(1, song.data(), 0, 0, programFlags);
    ASSERT_NE(a, b);
    ASSERT_EQ(BASS_MusicPlay(b), 1);
    EXPECT_EQ(BASS_MusicFree(0), 0);
    EXPECT_EQ(BASS_MusicFree(b + 100), 0);
    EXPECT_EQ(BassTestState().loadedCount, 2u);
    std::vector<int16_t> sounding = Pull(2000);
    EXPECT_FALSE(Silent(sounding));
    EXPECT_EQ(BASS_MusicFree(b), 1);
    EXPECT_EQ(BASS_MusicFree(b), 0);
    EXPECT_EQ(BASS_MusicPlay(b), 0);
    ExpectAfterCut(Pull(2000), Silence(2000), LastFrame(sounding));
    EXPECT_EQ(BassTestState().loadedCount, 1u);

    EXPECT_EQ(BASS_Free(), 1);
    BassState s = BassTestState();
    EXPECT_FALSE(s.initialized);
    EXPECT_EQ(s.loadedCount, 0u);
    EXPECT_EQ(BASS_MusicPlay(a), 0);
    EXPECT_EQ(BASS_MusicLoad(1, song.data(), 0, 0, programFlags), 0u);
    EXPECT_EQ(BASS_Free(), 0);
    EXPECT_EQ(BASS_Init(-1, 44100, 32, nullptr), 1);  // opens again
}

// The program's sequence for a click on a head, twice: stop, start, free the old module, load,
// play, release the buffer.
TEST_F(SoundLayer, TheProgramsPlaySequence) {
    ASSERT_EQ(BASS_Init(-1, 44100, 32, nullptr), 1);
    uint32_t handle = 0;
    Frame before = {0, 0};
    for (const char* name : {"brm-ditr.xm", "brm-pids.xm", "brm-pids.xm"}) {
        std::vector<uint8_t> song = ReadTune(name);
        BASS_Stop();
        BASS_Start();
        BASS_MusicFree(handle);
        auto buffer = std::make_unique<uint8_t[]>(song.size());
        std::memcpy(buffer.get(), song.data(), song.size());
        handle = BASS_MusicLoad(1, buffer.get(), 0, 0, programFlags);
        ASSERT_NE(handle, 0u) << name;
        ASSERT_EQ(BASS_MusicPlay(handle), 1) << name;
        buffer.reset();
        std::vector<int16_t> heard = Pull(20000);
        ExpectAfterCut(heard, Reference(song, 20000, true), before);
        before = LastFrame(heard);
        EXPECT_EQ(BassTestState().loadedCount, 1u);
    }
}

}  // namespace
