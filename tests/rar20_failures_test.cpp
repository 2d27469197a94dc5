// Every way a run of rar20 can fail, in one table: the exit status, a one-line reason that names
// the problem, and no output file written or changed.
#include <sys/stat.h>

#include <algorithm>

#include "tests/rar20_support.h"

namespace {

using namespace rar20_test;

struct FailureCase {
    const char* args;
    int status;
    const char* reason;        // part of what standard error says
    const char* mustNotExist;  // an output that must not appear, or null
    const char* stdoutTo = "stdout.txt";
};

class Rar20Failures : public Rar20Test {
protected:
    void SetUp() override {
        Rar20Test::SetUp();
        WriteText(dir / "one.txt", std::string(3000, 'a') + "one and only");
        WriteText(dir / "two.bin", std::string(200, '\x02'));
        WriteText(dir / "garbage.rar", "this is not an archive at all");
        WriteText(dir / "CASE.txt", "upper");
        WriteText(dir / "case.txt", "lower");
        WriteText(dir / "x_y", "underscore");
        WriteText(dir / "x/y", "slash");
        fs::create_directories(dir / "folder");
        ASSERT_EQ(mkfifo((dir / "folder/fifo").c_str(), 0600), 0);
        ASSERT_EQ(Run("a --method store good.rar one.txt two.bin"), 0) << Stderr();
        // Made by the packer alone: rar20 itself never stores two names the reader takes as one.
        Pack("twins.rar", {File("CASE.txt", "upper"), File("case.txt", "lower")});
        std::string good = ReadText(dir / "good.rar");
        WriteText(dir / "cut.rar", good.substr(0, good.size() - 50));
        std::string damaged = good;
        damaged[20 + 5] = 3;  // HEAD_SIZE of the first file header
        damaged[20 + 6] = 0;
        WriteText(dir / "damaged.rar", damaged);
        std::string badCrc = good;
        badCrc[20 + 32 + 7 + 10] ^= 0x55;  // a byte of one.txt's stored data
        WriteText(dir / "badcrc.rar", badCrc);
        // Packed again whole when added to, it fails at its last entry, with the rest written.
        ASSERT_EQ(Run("a -s --method store solid.rar one.txt two.bin"), 0) << Stderr();
        std::string solidBadCrc = ReadText(dir / "solid.rar");
        solidBadCrc[solidBadCrc.size() - 50] ^= 0x55;  // a byte of two.bin's stored data
        WriteText(dir / "solidbadcrc.rar", solidBadCrc);
    }
};

TEST_F(Rar20Failures, EachFailureHasItsStatusAReasonAndNoOutput) {
    const FailureCase cases[] = {
        // usage
        {"", 2, "no command", nullptr},
        {"z good.rar", 2, "unknown command", nullptr},
        {"x good.rar one.txt", 2, "x takes", "one.txt.out"},
        {"x good.rar one.txt out extra", 2, "x takes", "out"},
        {"a", 2, "a takes", nullptr},
        {"a new.rar", 2, "a takes", "new.rar"},
        {"a --fast new.rar one.txt", 2, "unknown option '--fast'", "new.rar"},
        {"a --method zip new.rar one.txt", 2, "unknown method 'zip'", "new.rar"},
        {"a --method", 2, "--method needs a value", nullptr},
        {"a -m6 new.rar one.txt", 2, "unknown option '-m6'", "new.rar"},
        {"l", 2, "l takes", nullptr},
        {"p good.rar", 2, "p takes", nullptr},
        {"l -o out good.rar", 2, "unknown option '-o' for l", "out"},
        {"x --key 300 good.rar -o out", 2, "--key needs a byte", "out"},
        // inputs that cannot be read
        {"a new.rar one.txt missing.txt", 3, "missing.txt: No such file", "new.rar"},
        {"a new.rar folder/fifo", 3, "it is a FIFO", "new.rar"},
        {"a new.rar /dev/null", 3, "it is a device", "new.rar"},
        {"a new.rar /dev/zero", 3, "it is a device", "new.rar"},
        {"x missing.rar one.txt out", 3, "missing.rar: No such file", "out"},
        {"l folder", 3, "folder: it is a folder", nullptr},
        {"l /dev/zero", 3, "/dev/zero: it is a device", nullptr},
        {"t folder/fifo", 3, "it is a FIFO", nullptr},
        // entries and archives that fail
        {"x good.rar nosuch.txt out", 1, "no entry nosuch.txt in good.rar", "out"},
        {"p good.rar nosuch.txt", 1, "no entry nosuch.txt", nullptr},
        {"x good.rar $(printf 'n%.0s' $(seq 260)) out", 1, "the reader looks up names of at most 259 bytes", "out"},
        {"x garbage.rar one.txt out", 1, "not a RAR archive: it starts with 74 68 69 73", "out"},
        {"l garbage.rar", 1, "not a RAR archive", nullptr},
        {"l cut.rar", 1, "cut.rar ends early", nullptr},
        {"t cut.rar", 1, "packed data end before the entry is complete", nullptr},
        {"x cut.rar two.bin out", 1, "cannot extract two.bin", "out"},
        {"l damaged.rar", 1, "damaged.rar is damaged", nullptr},
        {"x damaged.rar -o dmg", 1, "damaged.rar is damaged", "dmg/one.txt"},
        {"t badcrc.rar", 1, "cannot extract one.txt from badcrc.rar: CRC-32 mismatch", nullptr},
        {"x badcrc.rar one.txt out", 1, "CRC-32 mismatch", "out"},
        {"a garbage.rar one.txt", 1, "cannot add to garbage.rar", nullptr},
        {"a cut.rar one.txt", 1, "ends early", nullptr},
        {"a solidbadcrc.rar x_y", 1, "cannot extract two.bin from solidbadcrc.rar: CRC-32 mismatch", nullptr},
        {"a new.rar CASE.txt case.txt", 1, "the reader takes as one name", "new.rar"},
        {"a new.rar x_y x", 1, "the reader takes as one name", "new.rar"},
        {"x twins.rar case.txt out", 1, "the earlier entry CASE.txt has the same name to the reader", "out"},
        {"x twins.rar -o twins", 1, "cannot extract case.txt from twins.rar: the earlier entry", "twins/case.txt"},
        // outputs that cannot be written
        {"x good.rar one.txt nodir/out", 4, "cannot write nodir/out: No such file", nullptr},
        {"x good.rar one.txt one.txt/out", 4, "Not a directory", nullptr},
        {"x good.rar one.txt folder", 4, "folder: it is a folder", nullptr},
        {"x good.rar -o one.txt", 4, "cannot open the folder one.txt", nullptr},
        {"p good.rar one.txt", 4, "No space left on device", nullptr, "/dev/full"},
        {"l good.rar", 4, "cannot write the listing", nullptr, "/dev/full"},
    };
    std::string garbage = ReadText(dir / "garbage.rar");
    std::string cut = ReadText(dir / "cut.rar");
    std::string solidBadCrc = ReadText(dir / "solidbadcrc.rar");
    for (const FailureCase& c : cases) {
        SCOPED_TRACE(c.args);
        EXPECT_EQ(Run(c.args, c.stdoutTo), c.status);
        std::string err = Stderr();
        EXPECT_NE(err.find(c.reason), std::string::npos) << err;
        if (c.status != 2) {
            size_t lines = static_cast<size_t>(std::count(err.begin(), err.end(), '\n'));
            EXPECT_LE(lines, 2u) << "a short reason, not a dump: " << err;
        }
        if (c.mustNotExist != nullptr) {
            EXPECT_FALSE(fs::exists(dir / c.mustNotExist));
        }
    }
    EXPECT_EQ(ReadText(dir / "garbage.rar"), garbage) << "an archive rar20 cannot read is left alone";
    EXPECT_EQ(ReadText(dir / "cut.rar"), cut);
    EXPECT_EQ(ReadText(dir / "solidbadcrc.rar"), solidBadCrc) << "an add that fails while writing changes nothing";
    for (const auto& e : fs::directory_iterator(dir)) {
        EXPECT_NE(e.path().filename().string().rfind(".rar20-", 0), 0u) << "temporary file left: " << e.path();
    }
}

TEST_F(Rar20Failures, AFailedEntryDoesNotStopTheOthers) {
    ASSERT_EQ(Run("x badcrc.rar -o out"), 1);
    EXPECT_FALSE(fs::exists(dir / "out/one.txt"));
    EXPECT_EQ(ReadText(dir / "out/two.bin"), ReadText(dir / "two.bin"));
    ASSERT_EQ(Run("t badcrc.rar"), 1);
    EXPECT_NE(Stdout().find("FAILED\tone.txt\nOK\ttwo.bin\n1 of 2 entries OK"), std::string::npos) << Stdout();
}

// An entry the reader cannot decode spoils, in a solid archive, every entry after it (the reader
// decodes them from its state); in one that is not solid they do not depend on it.
TEST_F(Rar20Failures, AnUndecodableEntryFailsTheRestOfASolidArchiveOnly) {
    std::vector<PackFile> files = {File("first.txt", std::string(2000, 'f') + "first"),
                                   File("second.txt", std::string(2000, 's') + "second"),
                                   File("third.txt", std::string(2000, 't') + "third")};
    for (bool solid : {false, true}) {
        SCOPED_TRACE(solid ? "solid" : "not solid");
        Pack("three.rar", files, solid);
        std::string bytes = ReadText(dir / "three.rar");
        // The second file header: after the main header and the first entry's header and data.
        size_t first = 20;
        size_t headSize = static_cast<unsigned char>(bytes[first + 5]) | static_cast<unsigned char>(bytes[first + 6])
                                                                             << 8;
        size_t packed = 0;
        for (int i = 3; i >= 0; --i) packed = packed << 8 | static_cast<unsigned char>(bytes[first + 7 + i]);
        bytes[first + headSize + packed + 24] = 21;  // UNP_VER
        WriteText(dir / "three.rar", bytes);

        ASSERT_EQ(Run("t three.rar"), 1);
        std::string third = solid ? "FAILED\tthird.txt\n1 of 3" : "OK\tthird.txt\n2 of 3";
        EXPECT_NE(Stdout().find("OK\tfirst.txt\nFAILED\tsecond.txt\n" + third), std::string::npos) << Stdout();
        EXPECT_NE(Stderr().find("cannot extract second.txt from three.rar: unsupported unpack version"),
                  std::string::npos)
            << Stderr();
        fs::remove_all(dir / "out");
        ASSERT_EQ(Run("x three.rar -o out"), 1);
        EXPECT_EQ(ReadText(dir / "out/first.txt"), std::string(2000, 'f') + "first");
        EXPECT_FALSE(fs::exists(dir / "out/second.txt"));
        EXPECT_EQ(fs::exists(dir / "out/third.txt"), !solid);
        EXPECT_EQ(Run("p three.rar third.txt"), solid ? 1 : 0);
    }
}

TEST_F(Rar20Failures, ThingsSkippedInsideAFolderAreNamedAndCount) {
    WriteText(dir / "folder/real.txt", "real");
    fs::create_symlink("../one.txt", dir / "folder/link");
    ASSERT_EQ(Run("a f.rar folder"), 1);
    EXPECT_NE(Stderr().find("skipping folder/fifo: it is a FIFO"), std::string::npos) << Stderr();
    EXPECT_NE(Stderr().find("skipping folder/link: it is a symbolic link"), std::string::npos) << Stderr();
    ASSERT_EQ(Run("l f.rar"), 0);
    EXPECT_NE(Stdout().find("folder\\real.txt\t"), std::string::npos);
    EXPECT_NE(Stdout().find("1 entry"), std::string::npos);
}

TEST_F(Rar20Failures, UnreadableInputsFailWithTheirReason) {
    if (geteuid() == 0) GTEST_SKIP() << "running as root: permissions do not stop root from reading";
    fs::permissions(dir / "one.txt", fs::perms::none);
    EXPECT_EQ(Run("a new.rar one.txt"), 3);
    EXPECT_NE(Stderr().find("one.txt: Permission denied"), std::string::npos) << Stderr();
    EXPECT_FALSE(fs::exists(dir / "new.rar"));
}

}  // namespace
