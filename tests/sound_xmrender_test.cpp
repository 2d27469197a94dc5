// xmrender IN.xm OUT.wav [SECONDS]: the WAV it writes and its failures, run as a program.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <fstream>
#include <sys/wait.h>
#include <unistd.h>

#include "tests/sound_fixtures.h"

using namespace soundtest;

namespace {

struct Result {
    int status;
    std::string err;
};

Result RunTool(const std::string& args)
{
    std::string errPath = std::string(ZUMBALO_BINARY_DIR) + "/xmrender_test_" + std::to_string(getpid()) + ".err";
    int raw = std::system((std::string(ZUMBALO_XMRENDER) + " " + args + " 2>" + errPath).c_str());
    std::ifstream in(errPath);
    std::string err((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::remove(errPath.c_str());
    return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, err};
}

// ctest runs the tests in parallel processes: names carry the process id.
std::string Temp(const char* name)
{
    return std::string(ZUMBALO_BINARY_DIR) + "/xmrender_test_" + std::to_string(getpid()) + "_" + name;
}

void WriteFile(const std::string& path, const std::vector<uint8_t>& bytes)
{
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

std::vector<uint8_t> ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

uint32_t U32(const std::vector<uint8_t>& b, size_t at)
{
    return b.at(at) | b.at(at + 1) << 8 | b.at(at + 2) << 16 | uint32_t(b.at(at + 3)) << 24;
}

// A 4-row song at speed 6 whose last row jumps back to the start.
std::vector<uint8_t> Song()
{
    Module m = OnePattern(4);
    m.patterns[0].At(0, 0) = C(c4, 1);
    m.patterns[0].At(3, 1) = C(0, 0, 0, 0xB, 0);
    return xmtests::Write(m);
}

TEST(SoundXmrender, OnceThroughTheSongAsA16BitStereoWav)
{
    std::string in = Temp("song.xm"), out = Temp("song.wav");
    WriteFile(in, Song());
    Result r = RunTool(in + " " + out);
    ASSERT_EQ(r.status, 0) << r.err;
    std::vector<uint8_t> wav = ReadFile(out);
    ASSERT_GE(wav.size(), 44u);
    EXPECT_EQ(std::string(wav.begin(), wav.begin() + 4), "RIFF");
    EXPECT_EQ(U32(wav, 24), 44100u);
    EXPECT_EQ(wav[22], 2);  // channels
    EXPECT_EQ(wav[34], 16); // bits
    EXPECT_EQ(U32(wav, 40), 24u * 882 * 4); // stops at the jump back
    EXPECT_EQ(wav.size(), 44 + U32(wav, 40));
    XmModule module = Load([] {
        Module m = OnePattern(4);
        m.patterns[0].At(0, 0) = C(c4, 1);
        m.patterns[0].At(3, 1) = C(0, 0, 0, 0xB, 0);
        return m;
    }());
    PlayRun run = Play(module, 44100);
    ASSERT_EQ(run.pcm.size() * 2, wav.size() - 44);
    EXPECT_EQ(0, std::memcmp(run.pcm.data(), wav.data() + 44, wav.size() - 44));
    std::remove(in.c_str());
    std::remove(out.c_str());
}

TEST(SoundXmrender, SecondsGiveThatLengthLoopingIfNeeded)
{
    std::string in = Temp("loop.xm"), out = Temp("loop.wav");
    WriteFile(in, Song());
    Result r = RunTool(in + " " + out + " 1.5");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(U32(ReadFile(out), 40), 66150u * 4);
    std::remove(in.c_str());
    std::remove(out.c_str());
}

TEST(SoundXmrender, UnloadableModulesFailWithOneLine)
{
    std::string in = Temp("bad.xm"), out = Temp("bad.wav");
    std::vector<uint8_t> bad = Song();
    bad.resize(bad.size() - 5);
    WriteFile(in, bad);
    for (const std::string& args : {in + " " + out, Temp("missing.xm") + " " + out}) {
        Result r = RunTool(args);
        EXPECT_EQ(r.status, 1) << args;
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
        EXPECT_EQ(r.err.rfind("xmrender: ", 0), 0u) << r.err;
    }
    EXPECT_FALSE(std::ifstream(out).good());
    EXPECT_NE(RunTool("").status, 0);
    std::remove(in.c_str());
}

} // namespace
