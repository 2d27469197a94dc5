// Extraction and output that stay safe against what an archive or a folder holds: unsafe stored
// names, symbolic links in the way, long names and a full disk.
#include <sys/mount.h>

#include <cerrno>
#include <cstring>

#include "tests/rar20_support.h"

namespace {

using namespace rar20_test;

size_t FilesBelow(const fs::path& folder) {
    size_t count = 0;
    for (const auto& e : fs::recursive_directory_iterator(folder)) count += e.is_regular_file() ? 1 : 0;
    return count;
}

TEST_F(Rar20Test, UnsafeStoredNamesAreRefusedAndTheOthersExtracted) {
    const struct {
        const char* name;
        const char* reason;
    } unsafe[] = {
        {"../x", "holds '..' as a part"},
        {"/x", "is absolute"},
        {"\\x", "is absolute"},
        {"C:\\x", "starts with a drive letter"},
        {"c:x", "starts with a drive letter"},
        {"a/../../x", "holds '..' as a part"},
        {"a\\..\\..\\y", "holds '..' as a part"},
        {"..", "holds '..' as a part"},
    };
    std::vector<PackFile> files;
    for (const auto& u : unsafe) files.push_back(File(u.name, "evil"));
    files.push_back(File("ok\\good.txt", "good"));
    Pack("evil.rar", files);
    bool rootX = fs::exists("/x");
    EXPECT_EQ(Run("x evil.rar -o deep/er"), 1);
    for (const auto& u : unsafe) {
        SCOPED_TRACE(u.name);
        EXPECT_NE(Stderr().find(std::string("refusing to extract ") + u.name + ": its name " + u.reason),
                  std::string::npos)
            << Stderr();
    }
    EXPECT_EQ(ReadText(dir / "deep/er/ok/good.txt"), "good");
    EXPECT_EQ(FilesBelow(dir), 4u) << "good.txt, evil.rar and the captured output only";
    EXPECT_EQ(fs::exists("/x"), rootX);
}

TEST_F(Rar20Test, AnEntryNeverLeadsOutThroughASymbolicLink) {
    fs::create_directories(dir / "outside");
    fs::create_directories(dir / "out/real");
    fs::create_symlink("../outside", dir / "out/link");
    fs::create_symlink("../../outside", dir / "out/real/inner");
    Pack("links.rar", {File("link/x.txt", "x"), File("link\\y.txt", "y"), File("real\\inner\\z.txt", "z"),
                       File("LINK_w.txt", "w"), File("real/fine.txt", "fine")});
    EXPECT_EQ(Run("x links.rar -o out"), 1);
    EXPECT_NE(Stderr().find("refusing to extract link/x.txt: its path goes through the symbolic link out/link"),
              std::string::npos)
        << Stderr();
    EXPECT_NE(Stderr().find("refusing to extract real\\inner\\z.txt"), std::string::npos) << Stderr();
    EXPECT_TRUE(fs::is_empty(dir / "outside"));
    EXPECT_EQ(ReadText(dir / "out/real/fine.txt"), "fine");
    EXPECT_EQ(ReadText(dir / "out/LINK_w.txt"), "w") << "'_' is no separator on disk";
}

TEST_F(Rar20Test, AnOutputThatIsALinkIsReplacedNotWrittenThrough) {
    WriteText(dir / "victim.txt", "victim");
    WriteText(dir / "one.txt", "one");
    ASSERT_EQ(Run("a one.rar one.txt"), 0);
    fs::create_symlink("victim.txt", dir / "link.txt");
    fs::create_directories(dir / "out");
    fs::create_symlink("../victim.txt", dir / "out/one.txt");
    // Links planted under names a temporary file might take: none is ever opened.
    for (int i = 0; i < 64; ++i) {
        fs::create_symlink("../victim.txt", dir / "out" / (".rar20-" + std::to_string(i)));
        fs::create_symlink("victim.txt", dir / ("link.txt.rar20-" + std::to_string(i) + ".tmp"));
    }
    ASSERT_EQ(Run("x one.rar one.txt link.txt"), 0) << Stderr();
    ASSERT_EQ(Run("x one.rar -o out"), 0) << Stderr();
    EXPECT_EQ(ReadText(dir / "victim.txt"), "victim");
    EXPECT_FALSE(fs::is_symlink(dir / "link.txt"));
    EXPECT_EQ(ReadText(dir / "link.txt"), "one");
    EXPECT_FALSE(fs::is_symlink(dir / "out/one.txt"));
    EXPECT_EQ(ReadText(dir / "out/one.txt"), "one");
}

TEST_F(Rar20Test, LongOutputNamesAreWritten) {
    WriteText(dir / "one.txt", "one");
    ASSERT_EQ(Run("a one.rar one.txt"), 0);
    for (size_t length : {239u, 255u}) {
        std::string name(length, 'n');
        EXPECT_EQ(Run("x one.rar one.txt " + name), 0) << Stderr();
        EXPECT_EQ(ReadText(dir / name), "one");
        WriteText(dir / "in" / name, "in");
        EXPECT_EQ(Run("a " + name.substr(0, length - 4) + ".rar in"), 0) << Stderr();
    }
}

// A small file system of its own, mounted only where the tests run as root.
class Rar20FullDisk : public Rar20Test {
protected:
    bool mounted = false;

    void SetUp() override {
        Rar20Test::SetUp();
        fs::create_directories(dir / "small");
        if (geteuid() != 0) GTEST_SKIP() << "not root: no small tmpfs to fill, the full-disk case is not run";
        if (mount("tmpfs", (dir / "small").c_str(), "tmpfs", 0, "size=64k") != 0) {
            GTEST_SKIP() << "cannot mount a tmpfs here (" << std::strerror(errno) << "): the full-disk case is not run";
        }
        mounted = true;
    }
    void TearDown() override {
        if (mounted) umount2((dir / "small").c_str(), MNT_DETACH);
        Rar20Test::TearDown();
    }
};

TEST_F(Rar20FullDisk, NothingIsLeftHalfWritten) {
    std::string big;
    uint32_t x = 12345;
    for (int i = 0; i < 300 * 1024; ++i) big += static_cast<char>((x = x * 1103515245u + 12345u) >> 24);
    WriteText(dir / "big.bin", big);
    WriteText(dir / "two.txt", "two");
    ASSERT_EQ(Run("a --method store big.rar big.bin"), 0) << Stderr();
    WriteText(dir / "small/big.bin", "keep me");
    EXPECT_EQ(Run("x big.rar big.bin small/big.bin"), 4);
    EXPECT_NE(Stderr().find("cannot write small/big.bin: No space left on device"), std::string::npos) << Stderr();
    EXPECT_EQ(Run("x big.rar -o small"), 4);
    EXPECT_EQ(Run("a small/new.rar big.bin"), 4);
    ASSERT_EQ(Run("a --method store small/old.rar two.txt"), 0) << Stderr();
    std::string old = ReadText(dir / "small/old.rar");
    EXPECT_EQ(Run("a small/old.rar big.bin"), 4);
    EXPECT_NE(Stderr().find("No space left on device"), std::string::npos) << Stderr();
    EXPECT_EQ(ReadText(dir / "small/big.bin"), "keep me");
    EXPECT_EQ(ReadText(dir / "small/old.rar"), old) << "the archive added to is left as it was";
    EXPECT_EQ(FilesBelow(dir / "small"), 2u) << "no temporary file left behind";
}

}  // namespace
