// The layer's calls from the program's thread while an output thread mixes: the program's whole
// sequence (stop, start, free, load, play, release the buffer, pause, resume) over and over,
// against the null output pulled by a thread of the test and against SDL's dummy driver. Built
// under ThreadSanitizer this proves there is no data race; under ASan, no use of freed memory.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "sound/bass.h"
#include "sound/bass_test.h"
#include "tests/sound_fixtures.h"

using namespace soundtest;

namespace {

void Hammer(int rounds) {
    std::vector<std::vector<uint8_t>> songs;
    for (const char* name : tuneNames) songs.push_back(ReadTune(name));
    uint32_t handle = 0;
    bool paused = false;
    for (int round = 0; round < rounds; round++) {
        const std::vector<uint8_t>& song = songs[size_t(round) % songs.size()];
        if (!paused) BASS_Stop();
        BASS_Start();
        auto buffer = std::make_unique<uint8_t[]>(song.size());
        std::memcpy(buffer.get(), song.data(), song.size());
        BASS_MusicFree(handle);
        handle = BASS_MusicLoad(1, buffer.get(), 0, 0, 2070);
        ASSERT_NE(handle, 0u);
        ASSERT_EQ(BASS_MusicPlay(handle), 1);
        std::memset(buffer.get(), 0x5A, song.size());  // the layer must not read it any more
        buffer.reset();
        paused = false;
        if (round % 3 == 1) {
            BASS_Pause();
            paused = true;
        }
        if (round % 5 == 2) BASS_MusicFree(0);
        if (round % 7 == 3) {
            BASS_Start();
            paused = false;
        }
        std::this_thread::yield();
    }
    BASS_MusicFree(handle);
}

TEST(SoundThreads, ProgramCallsWhileAThreadPullsTheNullOutput) {
    BassTestReset();
    BassTestSetOutput(BassOutputKind::null);
    ASSERT_EQ(BASS_Init(-1, 44100, 32, nullptr), 1);
    std::atomic<bool> done{false};
    std::atomic<long> heard{0};
    std::thread output([&] {
        std::vector<int16_t> pcm(2 * 512);
        while (!done) {
            BassTestPull(pcm.data(), 512);
            for (int16_t v : pcm)
                if (v) {
                    heard++;
                    break;
                }
        }
    });
    Hammer(60);
    done = true;
    output.join();
    EXPECT_GT(heard.load(), 0);
    EXPECT_EQ(BASS_Free(), 1);
    BassTestReset();
}

TEST(SoundThreads, ProgramCallsWhileSdlMixes) {
    BassTestReset();
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    ASSERT_EQ(BASS_Init(-1, 44100, 32, nullptr), 1);
    Hammer(60);
    EXPECT_EQ(BASS_Free(), 1);
    unsetenv("SDL_AUDIODRIVER");
    BassTestReset();
}

}  // namespace
