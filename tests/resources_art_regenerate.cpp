// Regenerating the art from resources/art/ reproduces the committed files byte for byte.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "tools/artgen/image.h"

namespace {

TEST(ArtRegenerate, ReproducesTheCommittedFiles) {
    ASSERT_EQ(std::system("command -v rsvg-convert >/dev/null 2>&1"), 0)
        << "rsvg-convert (Debian package librsvg2-bin, scripts/install-deps.sh test) is not installed; "
           "cannot render the artwork";

    const std::string source = ZUMBALO_SOURCE_DIR;
    const std::filesystem::path out = std::filesystem::current_path() / "art-regenerated";
    std::filesystem::remove_all(out);
    std::string command = "ARTGEN='" + std::string(ARTGEN_EXE) + "' '" + source + "/tools/artgen/regenerate.sh' '" +
                          out.string() + "' >/dev/null";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;

    const struct {
        const char* made;
        std::string committed;
    } files[] = {
        {"artwork.bmp", source + "/resources/artwork.bmp"}, {"outline.rgn", source + "/resources/outline.rgn"},
        {"font.bmp", source + "/resources/font.bmp"},       {"icon.ico", source + "/resources/icon.ico"},
        {"artwork.png", source + "/docs/artwork.png"},
    };
    for (const auto& f : files) {
        std::vector<uint8_t> made, committed;
        std::string error;
        ASSERT_TRUE(artgen::ReadFile((out / f.made).string(), made, error)) << error;
        ASSERT_TRUE(artgen::ReadFile(f.committed, committed, error)) << error;
        EXPECT_EQ(made.size(), committed.size()) << f.made;
        EXPECT_TRUE(made == committed) << f.made << " differs from the committed file; run tools/artgen/regenerate.sh";
    }
    std::filesystem::remove_all(out);
}

}  // namespace
