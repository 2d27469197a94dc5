// The composer reproduces the committed tunes byte for byte.
#include "tests/resources_tunes_io.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

namespace {

TEST(ResourcesTunesComposer, RegeneratesTheCommittedTunesByteForByte) {
    const std::filesystem::path out = std::filesystem::current_path() / "composer-out";
    std::filesystem::remove_all(out);
    std::filesystem::create_directories(out);
    const std::string command = std::string("\"") + ZUMBALO_COMPOSER + "\" \"" + out.string() + "\" > /dev/null";
    ASSERT_EQ(std::system(command.c_str()), 0);
    for (const char* name : tuneFileNames) {
        SCOPED_TRACE(name);
        const std::vector<uint8_t> made = ReadWholeFile((out / name).string());
        const std::vector<uint8_t> committed = ReadWholeFile(TunePath(name));
        ASSERT_FALSE(made.empty());
        EXPECT_EQ(made.size(), committed.size());
        EXPECT_TRUE(made == committed) << "run tools/composer/regenerate.sh and commit the result";
    }
    std::filesystem::remove_all(out);
}

}  // namespace
