// The rar20 tool's command line: exit status 0, 1 or 2 as documented, and no output file (nor a
// changed one) after a failure.
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include <gtest/gtest.h>

#include "packer/packer.h"

namespace {

namespace fs = std::filesystem;

std::string ReadText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteText(const fs::path& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

class Rar20Tool : public testing::Test {
protected:
    fs::path dir;

    void SetUp() override {
        dir = fs::temp_directory_path() /
              ("packer_tool_test_" + std::to_string(static_cast<long>(getpid())) + "_" +
               testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        fs::create_directories(dir);
        WriteText(dir / "one.txt", std::string(3000, 'a') + "one and only");
        WriteText(dir / "two.bin", std::string("\x01\x02\x03\x04", 4));
        WriteText(dir / "garbage.rar", "this is not an archive at all");
    }
    void TearDown() override { fs::remove_all(dir); }

    // Runs rar20 in the test directory; returns its exit status.
    int Run(const std::string& args) {
        std::string command = "cd '" + dir.string() + "' && '" RAR20_PATH "' " + args + " >stdout.txt 2>stderr.txt";
        int status = std::system(command.c_str());
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    std::string Stderr() { return ReadText(dir / "stderr.txt"); }
};

struct Failure {
    const char* args;
    int status;
    const char* mustNotExist;
};

TEST_F(Rar20Tool, FailuresExitWithTheirStatusAndWriteNothing) {
    ASSERT_EQ(Run("a good.rar one.txt two.bin"), 0);
    const Failure failures[] = {
        {"", 2, nullptr},
        {"z good.rar", 2, nullptr},
        {"x good.rar one.txt", 2, "one.txt.out"},
        {"x good.rar one.txt out extra", 2, "out"},
        {"a", 2, nullptr},
        {"a new.rar", 2, "new.rar"},
        {"a --fast new.rar one.txt", 2, "new.rar"},
        {"a --method zip new.rar one.txt", 2, "new.rar"},
        {"a --method", 2, nullptr},
        {"l", 2, nullptr},
        {"a new.rar one.txt missing.txt", 1, "new.rar"},
        {"x missing.rar one.txt out", 1, "out"},
        {"x good.rar nosuch.txt out", 1, "out"},
        {"x garbage.rar one.txt out", 1, "out"},
        {"l garbage.rar", 1, nullptr},
        {"l missing.rar", 1, nullptr},
    };
    for (const Failure& f : failures) {
        SCOPED_TRACE(f.args);
        EXPECT_EQ(Run(f.args), f.status);
        EXPECT_FALSE(Stderr().empty()) << "a reason on standard error";
        if (f.mustNotExist != nullptr) {
            EXPECT_FALSE(fs::exists(dir / f.mustNotExist));
        }
    }
}

TEST_F(Rar20Tool, ExtractionReplacesAnExistingFileOnlyOnSuccess) {
    ASSERT_EQ(Run("a --solid good.rar one.txt two.bin"), 0);
    WriteText(dir / "out", "keep me");
    EXPECT_EQ(Run("x good.rar nosuch.txt out"), 1);
    EXPECT_EQ(ReadText(dir / "out"), "keep me");
    // A damaged copy: the CRC-32 check fails, and the old file stays.
    std::string bytes = ReadText(dir / "good.rar");
    bytes[bytes.size() - 2] = static_cast<char>(bytes[bytes.size() - 2] ^ 0x55);
    WriteText(dir / "bad.rar", bytes);
    EXPECT_EQ(Run("x bad.rar two.bin out"), 1);
    EXPECT_EQ(ReadText(dir / "out"), "keep me");

    EXPECT_EQ(Run("x good.rar two.bin out"), 0);
    EXPECT_EQ(ReadText(dir / "out"), ReadText(dir / "two.bin"));
    EXPECT_EQ(Run("x good.rar ONE.TXT out"), 0) << "names match regardless of case";
    EXPECT_EQ(ReadText(dir / "out"), ReadText(dir / "one.txt"));
    size_t leftovers = 0;
    for (const auto& e : fs::directory_iterator(dir)) leftovers += e.path().extension() == ".tmp" ? 1 : 0;
    EXPECT_EQ(leftovers, 0u);
}

struct MethodCase {
    const char* option;
    const char* method;
};

TEST_F(Rar20Tool, EveryMethodRoundTripsAndListsOneLinePerEntry) {
    const MethodCase methods[] = {{"", "compressed"},
                                  {"--method store", "stored"},
                                  {"--method lz", "compressed"},
                                  {"--method audio", "compressed"},
                                  {"--method auto --solid", "compressed"}};
    for (const MethodCase& m : methods) {
        SCOPED_TRACE(m.option);
        ASSERT_EQ(Run(std::string("a ") + m.option + " m.rar " + (dir / "one.txt").string()), 0);
        ASSERT_EQ(Run("l m.rar"), 0);
        std::string listing = ReadText(dir / "stdout.txt");
        EXPECT_EQ(listing.find("one.txt\t"), 0u) << "the base name, first on its line: " << listing;
        EXPECT_NE(listing.find(m.method), std::string::npos) << listing;
        EXPECT_EQ(std::count(listing.begin(), listing.end(), '\n'), 1);
        ASSERT_EQ(Run("x m.rar one.txt back.txt"), 0);
        EXPECT_EQ(ReadText(dir / "back.txt"), ReadText(dir / "one.txt"));
    }
}

}  // namespace
