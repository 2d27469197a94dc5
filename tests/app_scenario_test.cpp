// The whole program on its real embedded resources: the built executable ripping the tunes in a
// terminal, and a windowed run in which a user clicks every head in turn.
#include <gtest/gtest.h>

#include <dirent.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "resources/embedded.h"
#include "tests/fixtures/app/program.h"

namespace {

using namespace fixture;

const std::string sourceDir = ZUMBALO_SOURCE_DIR;

std::string Quoted(const std::string& text) { return "'" + text + "'"; }

TEST(Scenario, RipThroughTheProgramGivesBackEveryTuneByteForByte) {
    char pattern[] = "/tmp/zumbalo-scenario-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const std::string dir = pattern;
    // No display: the message box goes to standard error and returns at once.
    const std::string command = "cd " + Quoted(dir) + " && env -u DISPLAY -u WAYLAND_DISPLAY " +
                                Quoted(ZUMBALO_PROGRAM) + " -rip 2> stderr.txt";
    int status = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(status)) << command;
    EXPECT_EQ(WEXITSTATUS(status), 1);

    for (int i = 0; i < tuneCount; ++i) {
        const std::string name = tuneTable[i].fileName;
        Bytes expected = ReadFile(sourceDir + "/resources/tunes/" + name);
        ASSERT_FALSE(expected.empty()) << name;
        EXPECT_EQ(ReadFile(dir + "/" + name), expected) << name;
    }
    Bytes said = ReadFile(dir + "/stderr.txt");
    std::string text(said.begin(), said.end());
    EXPECT_NE(text.find("-- TUNES EXTRACTED --"), std::string::npos) << text;
    EXPECT_NE(text.find("Enjoy :)"), std::string::npos) << text;

    for (int i = 0; i < tuneCount; ++i) {
        unlink((dir + "/" + tuneTable[i].fileName).c_str());
    }
    unlink((dir + "/stderr.txt").c_str());
    rmdir(dir.c_str());
}

// The artwork as the window must show it, from the BMP file it was linked from.
std::vector<uint32_t> ArtworkPixels(int& width, int& height) {
    Bytes bmp = ReadFile(sourceDir + "/resources/artwork.bmp");
    std::vector<uint32_t> pixels;
    if (bmp.size() < 54) {
        return pixels;
    }
    auto u32 = [&](size_t at) {
        return uint32_t(bmp[at]) | uint32_t(bmp[at + 1]) << 8 | uint32_t(bmp[at + 2]) << 16 |
               uint32_t(bmp[at + 3]) << 24;
    };
    uint32_t offset = u32(10);
    width = int(u32(18));
    height = int(u32(22));
    size_t stride = (size_t(width) * 3 + 3) & ~size_t(3);
    if (bmp.size() < offset + stride * size_t(height)) {
        return pixels;
    }
    for (int y = 0; y < height; ++y) {
        size_t row = offset + stride * size_t(height - 1 - y);
        for (int x = 0; x < width; ++x) {
            size_t at = row + size_t(x) * 3;
            pixels.push_back(uint32_t(bmp[at + 2]) << 16 | uint32_t(bmp[at + 1]) << 8 | bmp[at]);
        }
    }
    return pixels;
}

TEST(Scenario, WindowedRunPlaysEveryHeadsTuneAndEndsOnEscape) {
    ResetProgramState();
    Win32SetEmbeddedResources(EmbeddedResources(), EmbeddedResourceCount());
    HeadlessSetCommandLine("zumbalo");

    const POINT heads[] = {{85, 240}, {111, 141}, {151, 51}, {308, 138}, {361, 268}};
    struct Seen {
        const TuneEntry* tune;
        uint32_t handle;
        uint32_t playing;
        std::string caption;
    };
    std::vector<Seen> seen;
    std::vector<uint32_t> painted;
    HeadlessAt(500, [&] { painted = HeadlessWindowPixels(mainWindow); });
    for (int i = 0; i < 5; ++i) {
        HeadlessAt(DWORD(1000 + 3000 * i), [&heads, i] {
            POINT at = OnScreen(heads[i].x, heads[i].y);
            HeadlessClick(at.x, at.y);
        });
        HeadlessAt(DWORD(2000 + 3000 * i), [&] {
            HeadlessActivate(nullptr);
            seen.push_back({currentTune, musicHandle, BassTestState().playing, HeadlessWindowCaption(mainWindow)});
        });
    }
    HeadlessAt(17000, [] {
        HeadlessActivate(mainWindow);
        HeadlessKeyPress(VK_ESCAPE);
    });
    static char tail[] = "";
    EXPECT_EQ(WinMain(GetModuleHandleA(nullptr), nullptr, tail, SW_SHOWNORMAL), 0);

    ASSERT_EQ(seen.size(), 5u);
    for (int i = 0; i < 5; ++i) {
        const Seen& s = seen[size_t(i)];
        EXPECT_EQ(s.tune, &tuneTable[i]) << i;
        EXPECT_NE(s.handle, 0u) << i;
        EXPECT_EQ(s.playing, s.handle) << i;
        EXPECT_EQ(s.caption, std::string("[ ") + tuneTable[i].title + " ] - - zumbalo -") << i;
    }

    // The window showed the real artwork (the ticker band aside) through the real outline.
    int width = 0, height = 0;
    std::vector<uint32_t> artwork = ArtworkPixels(width, height);
    ASSERT_EQ(width, 442);
    ASSERT_EQ(height, 392);
    ASSERT_EQ(painted.size(), artwork.size());
    size_t differing = 0;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            bool inBand = x >= 36 && x < 260 && y >= 367 && y < 384;
            size_t at = size_t(y * width + x);
            if (!inBand && painted[at] != artwork[at]) {
                ++differing;
            }
        }
    }
    EXPECT_EQ(differing, 0u);
    ResetProgramState();
}

}  // namespace
