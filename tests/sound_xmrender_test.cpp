// xmrender IN.xm OUT.wav [SECONDS]: the WAV it writes, its help and its failures, run as a program.
#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>

#include "tests/sound_fixtures.h"

using namespace soundtest;

namespace {

struct Result {
    int status;
    std::string out, err;
};

std::string Slurp(const std::string& path) {
    std::ifstream in(path);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::remove(path.c_str());
    return text;
}

Result RunTool(const std::string& args) {
    std::string base = std::string(ZUMBALO_BINARY_DIR) + "/xmrender_test_" + std::to_string(getpid());
    std::string command = std::string(ZUMBALO_XMRENDER) + " " + args + " >" + base + ".out 2>" + base + ".err";
    int raw = std::system(command.c_str());
    std::string out = Slurp(base + ".out");
    return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, out, Slurp(base + ".err")};
}

// ctest runs the tests in parallel processes: names carry the process id.
std::string Temp(const char* name) {
    return std::string(ZUMBALO_BINARY_DIR) + "/xmrender_test_" + std::to_string(getpid()) + "_" + name;
}

void WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

std::vector<uint8_t> ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

uint32_t U32(const std::vector<uint8_t>& b, size_t at) {
    return b.at(at) | b.at(at + 1) << 8 | b.at(at + 2) << 16 | uint32_t(b.at(at + 3)) << 24;
}

// A 4-row song at speed 6 whose last row jumps back to the start.
std::vector<uint8_t> Song() {
    Module m = OnePattern(4);
    m.patterns[0].At(0, 0) = C(c4, 1);
    m.patterns[0].At(3, 1) = C(0, 0, 0, 0xB, 0);
    return xmtests::Write(m);
}

TEST(SoundXmrender, OnceThroughTheSongAsA16BitStereoWav) {
    std::string in = Temp("song.xm"), out = Temp("song.wav");
    WriteFile(in, Song());
    Result r = RunTool(in + " " + out);
    ASSERT_EQ(r.status, 0) << r.err;
    std::vector<uint8_t> wav = ReadFile(out);
    ASSERT_GE(wav.size(), 44u);
    EXPECT_EQ(std::string(wav.begin(), wav.begin() + 4), "RIFF");
    EXPECT_EQ(U32(wav, 24), 44100u);
    EXPECT_EQ(wav[22], 2);                   // channels
    EXPECT_EQ(wav[34], 16);                  // bits
    EXPECT_EQ(U32(wav, 40), 24u * 882 * 4);  // stops at the jump back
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

TEST(SoundXmrender, SecondsGiveThatLengthLoopingIfNeeded) {
    std::string in = Temp("loop.xm"), out = Temp("loop.wav");
    WriteFile(in, Song());
    Result r = RunTool(in + " " + out + " 1.5");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(U32(ReadFile(out), 40), 66150u * 4);
    std::remove(in.c_str());
    std::remove(out.c_str());
}

TEST(SoundXmrender, HelpGoesToStandardOutput) {
    for (const char* flag : {"-h", "--help"}) {
        Result r = RunTool(flag);
        EXPECT_EQ(r.status, 0) << flag;
        EXPECT_EQ(r.out.rfind("usage: xmrender IN.xm OUT.wav [SECONDS]\n", 0), 0u) << r.out;
        EXPECT_EQ(r.err, "") << flag;
    }
    Result none = RunTool("");
    EXPECT_EQ(none.status, 2);
    EXPECT_EQ(none.out, "");
    EXPECT_EQ(none.err.rfind("usage: xmrender", 0), 0u) << none.err;
}

// The names in a folder, for checking that a failed render leaves nothing behind.
std::vector<std::string> Listing(const std::string& folder) {
    std::vector<std::string> names;
    DIR* dir = opendir(folder.c_str());
    if (!dir) return names;
    while (dirent* e = readdir(dir))
        if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0) names.push_back(e->d_name);
    closedir(dir);
    std::sort(names.begin(), names.end());
    return names;
}

// Every failure is one line naming the reason, with exit 1 (2 for arguments), and leaves the
// folder of OUT as it was: an old OUT keeps its bytes, no new or temporary file appears.
TEST(SoundXmrender, FailuresGiveOneLineAndLeaveOutAsItWas) {
    std::string folder = Temp("failures");
    ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
    std::string song = folder + "/song.xm", junk = folder + "/junk.xm", old = folder + "/old.wav";
    WriteFile(song, Song());
    WriteFile(junk, std::vector<uint8_t>(600, 'x'));
    const std::vector<uint8_t> oldBytes = {'o', 'l', 'd'};
    WriteFile(old, oldBytes);
    ASSERT_EQ(mkdir((folder + "/sub").c_str(), 0755), 0);
    const std::vector<std::string> before = Listing(folder);
    struct Case {
        std::string args;
        int status;
        const char* says;
    };
    const Case cases[] = {
        // Refused before the input is even read: the input here does not exist.
        {folder + "/none.xm " + old + " 30000", 2, "longer than a WAV file can hold"},
        {song + " " + old + " -1", 2, "SECONDS must be a positive number"},
        {folder + "/none.xm " + old, 1, "No such file"},
        {folder + " " + old, 1, "is a folder"},
        {"/dev/zero " + old, 1, "is not a regular file"},
        {junk + " " + old, 1, "not an XM module"},
        {song + " " + folder + "/sub", 1, "cannot write"},
        {song + " " + folder + "/missing/out.wav", 1, "cannot write"},
    };
    for (const Case& c : cases) {
        Result r = RunTool(c.args);
        EXPECT_EQ(r.status, c.status) << c.args;
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << c.args << ": " << r.err;
        EXPECT_EQ(r.err.rfind("xmrender: ", 0), 0u) << r.err;
        EXPECT_NE(r.err.find(c.says), std::string::npos) << c.args << ": " << r.err;
        EXPECT_EQ(Listing(folder), before) << c.args;
        EXPECT_EQ(ReadFile(old), oldBytes) << c.args;
    }
    // The longest SECONDS a WAV file holds is accepted.
    Result longest = RunTool(folder + "/none.xm " + old + " 24347");
    EXPECT_NE(longest.err.find("No such file"), std::string::npos) << longest.err;
    Result replaced = RunTool(song + " " + old);
    EXPECT_EQ(replaced.status, 0) << replaced.err;
    EXPECT_EQ(ReadFile(old).size(), 44u + 24 * 882 * 4);
    EXPECT_EQ(Listing(folder), before);
    for (const std::string& name : before) std::remove((folder + "/" + name).c_str());
    rmdir(folder.c_str());
}

}  // namespace
