// The SDL2 output, through SDL's own seams: the "disk" driver writes the exact stream it is
// given to a file, the "dummy" driver plays into nothing, and an unknown driver cannot open.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <thread>

#include "sound/bass.h"
#include "sound/bass_test.h"
#include "tests/sound_fixtures.h"

using namespace soundtest;

namespace {

class SoundSdl : public ::testing::Test {
protected:
    void SetUp() override {
        BassTestReset();  // the platform output
        path = std::string(ZUMBALO_BINARY_DIR) + "/sound_sdl_disk_" + std::to_string(::getpid()) + ".raw";
    }
    void TearDown() override {
        BassTestReset();
        std::remove(path.c_str());
        unsetenv("SDL_AUDIODRIVER");
    }
    std::string path;
};

std::vector<int16_t> ReadPcm(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<int16_t> pcm(bytes.size() / 2);
    std::memcpy(pcm.data(), bytes.data(), pcm.size() * 2);
    return pcm;
}

uintmax_t FileSize(const std::string& path) {
    std::error_code error;
    uintmax_t size = std::filesystem::file_size(path, error);
    return error ? 0 : size;
}

size_t FirstNonZero(const std::vector<int16_t>& pcm) {
    for (size_t i = 0; i < pcm.size(); i++)
        if (pcm[i]) return i;
    return pcm.size();
}

// The file holds silence until MusicPlay, then exactly what the replayer renders.
TEST_F(SoundSdl, DiskDriverGetsTheExactStream) {
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", path.c_str(), 1);
    setenv("SDL_DISKAUDIODELAY", "5", 1);  // ms per 1024-frame buffer: about 4.6 times real time
    ASSERT_EQ(BASS_Init(-1, 44100, 32, nullptr), 1);
    std::vector<uint8_t> song = ReadTune("brm-zidr.xm");
    uint32_t h = BASS_MusicLoad(1, song.data(), 0, 0, 2070);
    constexpr uint32_t frames = 44100;
    XmModule module;
    ASSERT_EQ(XmLoad(song.data(), song.size(), &module, nullptr), 1);
    auto player = std::make_unique<XmPlayer>();
    XmPlayerStart(player.get(), &module, 44100, true);
    std::vector<int16_t> expected(2 * frames);
    XmRender16(player.get(), expected.data(), frames);
    ASSERT_EQ(BASS_MusicPlay(h), 1);

    // Wait for twice the stream's length past what was written when it started, then close.
    uintmax_t wanted = FileSize(path) + 2 * 2 * expected.size();
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (FileSize(path) < wanted && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(BASS_Free(), 1);
    std::vector<int16_t> got = ReadPcm(path);
    size_t start = FirstNonZero(got), lead = FirstNonZero(expected);
    ASSERT_GE(start, lead);
    ASSERT_GE(got.size(), start - lead + expected.size());
    std::vector<int16_t> heard(got.begin() + long(start - lead), got.begin() + long(start - lead + expected.size()));
    EXPECT_EQ(heard, expected);
}

TEST_F(SoundSdl, DummyDriverPlaysAndCloses) {
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    ASSERT_EQ(BASS_Init(-1, 44100, 32, nullptr), 1);
    std::vector<uint8_t> song = ReadTune("brm-pids.xm");
    uint32_t h = BASS_MusicLoad(1, song.data(), 0, 0, 2070);
    ASSERT_EQ(BASS_MusicPlay(h), 1);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(BASS_Pause(), 1);
    EXPECT_EQ(BASS_Start(), 1);
    EXPECT_EQ(BASS_MusicFree(h), 1);
    EXPECT_EQ(BASS_Free(), 1);
    EXPECT_FALSE(BassTestState().initialized);
    EXPECT_EQ(BASS_Init(-1, 44100, 32, nullptr), 1);  // and opens again
}

TEST_F(SoundSdl, NoDeviceMeansInitFails) {
    setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
    EXPECT_EQ(BASS_Init(-1, 44100, 32, nullptr), 0);
    EXPECT_FALSE(BassTestState().initialized);
}

}  // namespace
