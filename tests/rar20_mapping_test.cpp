// An archive file that becomes shorter while rar20 has it mapped: the run ends as a read error
// does, without the output it was writing, instead of dying on the bus error.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tools/rar20/input.h"
#include "tools/rar20/output.h"

namespace {

namespace fs = std::filesystem;

// Maps `archive` (and `other` after it, when given), starts writing `out`, cuts the archive to
// nothing and reads its last byte.
[[noreturn]] void ReadAfterShrinking(const fs::path& archive, const fs::path& out, const fs::path& other = {}) {
    Failure failure;
    FileView view, second;
    if (!view.Map(archive.string(), 1 << 30, failure)) _exit(100);
    if (!other.empty() && !second.Map(other.string(), 1 << 30, failure)) _exit(100);
    OutputFile output;
    if (!output.OpenPath(out.string(), failure)) _exit(101);
    const unsigned char part[] = "partial";
    if (!output.Write(part, sizeof part, failure)) _exit(102);
    if (truncate(archive.c_str(), 0) != 0) _exit(103);
    volatile unsigned char last = view.data()[view.size() - 1];
    (void)last;
    _exit(104);  // the read above must not come back
}

// With an archive mapped, a bus error that has nothing to do with it.
[[noreturn]] void BusErrorElsewhere(const fs::path& archive) {
    Failure failure;
    FileView view;
    if (!view.Map(archive.string(), 1 << 30, failure)) _exit(100);
    raise(SIGBUS);
    _exit(104);
}

class Rar20Mapping : public testing::Test {
protected:
    void SetUp() override {
        dir = fs::temp_directory_path() / ("rar20_mapping_" + std::to_string(getpid()));
        fs::create_directories(dir);
        for (const char* name : {"shrinks.rar", "stays.rar"})
            std::ofstream(dir / name, std::ios::binary) << std::string(3 * 4096 + 17, 'x');
    }
    void TearDown() override { fs::remove_all(dir); }
    // What is left in the folder besides the two archives.
    std::vector<std::string> Left() const {
        std::vector<std::string> left;
        for (const auto& entry : fs::directory_iterator(dir)) {
            std::string name = entry.path().filename().string();
            if (name != "shrinks.rar" && name != "stays.rar") left.push_back(name);
        }
        return left;
    }
    fs::path dir;
};

TEST_F(Rar20Mapping, AFileThatShrinksWhileMappedEndsTheRunAsAReadError) {
    // Alone, and with another file mapped after it: the message names the file that shrank.
    for (bool another : {false, true}) {
        SCOPED_TRACE(another ? "another file mapped after it" : "alone");
        EXPECT_EXIT(ReadAfterShrinking(dir / "shrinks.rar", dir / "out.bin", another ? dir / "stays.rar" : fs::path{}),
                    testing::ExitedWithCode(kInputUnreadable),
                    "cannot read .*shrinks.rar: it became shorter while being read");
        // Neither the output nor its temporary file is left behind.
        EXPECT_EQ(Left(), std::vector<std::string>{});
        std::ofstream(dir / "shrinks.rar", std::ios::binary) << std::string(3 * 4096 + 17, 'x');
    }
}

TEST_F(Rar20Mapping, ABusErrorOutsideTheMappedFilesIsNoReadError) {
    EXPECT_EXIT(BusErrorElsewhere(dir / "shrinks.rar"), testing::KilledBySignal(SIGBUS), "");
}

}  // namespace
