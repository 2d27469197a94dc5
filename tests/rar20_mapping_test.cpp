// An archive file that becomes shorter while rar20 has it mapped: the run ends as a read error
// does, without the output it was writing, instead of dying on the bus error.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tools/rar20/input.h"
#include "tools/rar20/output.h"

namespace {

namespace fs = std::filesystem;

// Maps `archive`, starts writing `out`, cuts the archive to nothing and reads its last byte.
[[noreturn]] void ReadAfterShrinking(const fs::path& archive, const fs::path& out) {
    Failure failure;
    FileView view;
    if (!view.Map(archive.string(), 1 << 30, failure)) _exit(100);
    OutputFile output;
    if (!output.OpenPath(out.string(), failure)) _exit(101);
    const unsigned char part[] = "partial";
    if (!output.Write(part, sizeof part, failure)) _exit(102);
    if (truncate(archive.c_str(), 0) != 0) _exit(103);
    volatile unsigned char last = view.data()[view.size() - 1];
    (void)last;
    _exit(104);  // the read above must not come back
}

TEST(Rar20Mapping, AFileThatShrinksWhileMappedEndsTheRunAsAReadError) {
    fs::path dir = fs::temp_directory_path() / ("rar20_mapping_" + std::to_string(getpid()));
    fs::create_directories(dir);
    fs::path archive = dir / "shrinks.rar";
    std::ofstream(archive, std::ios::binary) << std::string(3 * 4096 + 17, 'x');
    fs::path out = dir / "out.bin";

    EXPECT_EXIT(ReadAfterShrinking(archive, out), testing::ExitedWithCode(kInputUnreadable),
                "cannot read .*shrinks.rar: it became shorter while being read");
    // Neither the output nor its temporary file is left behind.
    std::vector<std::string> left;
    for (const auto& entry : fs::directory_iterator(dir)) left.push_back(entry.path().filename().string());
    EXPECT_EQ(left, std::vector<std::string>{"shrinks.rar"});
    fs::remove_all(dir);
}

}  // namespace
