// Start-up through the program's entry: the one descrambling of the archive, the rip switch read
// from the full command line, and rip mode writing the five tunes into the current directory.
#include <gtest/gtest.h>

#include <dirent.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <set>
#include <string>
#include <vector>

#include "tests/fixtures/app/program.h"
#include "tests/fixtures/app/rip_cases.h"

namespace {

using namespace fixture;

std::set<std::string> FilesIn(const std::string& dir) {
    std::set<std::string> names;
    if (DIR* d = opendir(dir.c_str())) {
        while (dirent* e = readdir(d)) {
            std::string name = e->d_name;
            if (name != "." && name != "..") {
                names.insert(name);
            }
        }
        closedir(d);
    }
    return names;
}

// Runs each test in a fresh empty directory, the program's current directory.
class StartupTest : public ::testing::Test {
protected:
    void SetUp() override {
        ResetProgramState();
        char cwd[4096];
        ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
        home = cwd;
        char pattern[] = "/tmp/zumbalo-rip-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir = pattern;
        ASSERT_EQ(chdir(dir.c_str()), 0);
    }
    void TearDown() override {
        ResetProgramState();
        for (const std::string& name : FilesIn(dir)) {
            std::string path = dir + "/" + name;
            if (unlink(path.c_str()) != 0) {
                rmdir(path.c_str());
            }
        }
        EXPECT_EQ(chdir(home.c_str()), 0);
        rmdir(dir.c_str());
    }

    int RunProgram(const char* commandLine) {
        resources.Install();
        HeadlessSetCommandLine(commandLine);
        // A windowed run is ended as the user would: Escape once the loop is under way.
        HeadlessAt(50, [] {
            HeadlessActivate(mainWindow);
            HeadlessKeyPress(VK_ESCAPE);
        });
        static char tail[] = "";
        return WinMain(GetModuleHandleA(nullptr), nullptr, tail, SW_SHOWNORMAL);
    }

    // The run showed one box, owned by no window, with this text, caption and style.
    static void ExpectOneBox(const std::string& text, const std::string& caption, UINT style) {
        const std::vector<HeadlessMessageBox>& boxes = HeadlessMessageBoxes();
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].owner, nullptr);
        EXPECT_EQ(boxes[0].text, text);
        EXPECT_EQ(boxes[0].caption, caption);
        EXPECT_EQ(boxes[0].style, style);
    }

    bool Ripped() const {
        const std::vector<HeadlessMessageBox>& boxes = HeadlessMessageBoxes();
        return boxes.size() == 1 && boxes[0].text == "Enjoy :)";
    }

    Resources resources;
    std::string home;
    std::string dir;
};

TEST_F(StartupTest, RipWritesTheFiveTunesSaysSoAndEndsWithOne) {
    EXPECT_EQ(RunProgram("zumbalo -rip"), 1);
    EXPECT_EQ(FilesIn(dir),
              (std::set<std::string>{"brm-zidr.xm", "brm-kibd.xm", "brm-vimb.xm", "brm-ditr.xm", "brm-pids.xm"}));
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(ReadFile(tuneTable[i].fileName), TestTune(i)) << tuneTable[i].fileName;
    }
    ExpectOneBox("Enjoy :)", "-- TUNES EXTRACTED --", MB_OK);
    // Nothing of the windowed mode was started.
    EXPECT_TRUE(HeadlessWindows().empty());
    EXPECT_TRUE(BassTestCalls().empty());
    EXPECT_EQ(mainSkin, nullptr);
}

TEST_F(StartupTest, RipOverwritesExistingFiles) {
    Bytes junk(300000, 0xAA);
    for (int i = 0; i < 5; ++i) {
        WriteTuneFile(tuneTable[i].fileName, junk.data(), static_cast<uint32_t>(junk.size()));
    }
    EXPECT_EQ(RunProgram("zumbalo -rip"), 1);
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(ReadFile(tuneTable[i].fileName), TestTune(i)) << tuneTable[i].fileName;
    }
    EXPECT_EQ(FilesIn(dir).size(), 5u);
}

TEST_F(StartupTest, TuneThatCannotBeExtractedLeavesAnEmptyFileAndTheOthersAreWritten) {
    std::vector<StoredFile> files = TestTuneFiles();
    files[2].badCrc = true;
    files.erase(files.begin() + 4);  // brm-pids.xm is not in the archive at all
    resources.archive = Scrambled(StoredArchive(files));
    EXPECT_EQ(RunProgram("zumbalo -rip"), 1);
    EXPECT_EQ(FilesIn(dir).size(), 5u);
    for (int i : {0, 1, 3}) {
        EXPECT_EQ(ReadFile(tuneTable[i].fileName), TestTune(i)) << tuneTable[i].fileName;
    }
    for (int i : {2, 4}) {
        EXPECT_TRUE(FileExists(tuneTable[i].fileName)) << tuneTable[i].fileName;
        EXPECT_TRUE(ReadFile(tuneTable[i].fileName).empty()) << tuneTable[i].fileName;
    }
    EXPECT_TRUE(Ripped());
}

TEST_F(StartupTest, WithoutAnArchiveEveryFileComesOutEmpty) {
    resources.archive.clear();  // no item 107 at all
    EXPECT_EQ(RunProgram("zumbalo -rip"), 1);
    EXPECT_EQ(tuneArchive.size, 0u);
    EXPECT_EQ(FilesIn(dir).size(), 5u);
    for (int i = 0; i < 5; ++i) {
        EXPECT_TRUE(FileExists(tuneTable[i].fileName));
        EXPECT_TRUE(ReadFile(tuneTable[i].fileName).empty());
    }
    EXPECT_TRUE(Ripped());

    // A scrambled archive that is not one at all fails each tune the same way.
    ResetProgramState();
    resources.archive = Scrambled(Bytes(5));
    EXPECT_EQ(RunProgram("zumbalo -rip"), 1);
    for (int i = 0; i < 5; ++i) {
        EXPECT_TRUE(ReadFile(tuneTable[i].fileName).empty());
    }
}

TEST_F(StartupTest, ArchiveIsDescrambledOnceBeforeTheModeIsChosen) {
    const Bytes plain = StoredArchive(TestTuneFiles());
    for (const char* commandLine : {"zumbalo -rip", "zumbalo"}) {
        ResetProgramState();
        resources.archive = Scrambled(plain);
        RunProgram(commandLine);
        ASSERT_EQ(tuneArchive.size, plain.size()) << commandLine;
        EXPECT_EQ(Bytes(tuneArchive.data, tuneArchive.data + tuneArchive.size), plain) << commandLine;
        // The linked item itself is left as it was, so a second run reads it the same way.
        EXPECT_EQ(resources.archive, Scrambled(plain)) << commandLine;
    }
    ResetProgramState();
    EXPECT_EQ(RunProgram("zumbalo -rip"), 1);
    EXPECT_EQ(ReadFile(tuneTable[0].fileName), TestTune(0));
}

TEST_F(StartupTest, RipSwitchIsAPlainSubstringOfTheWholeCommandLine) {
    for (const RipCase& c : ripSwitchCases) {
        ResetProgramState();
        int status = RunProgram(c.commandLine);
        EXPECT_EQ(status, c.rip ? 1 : 0) << c.commandLine;
        EXPECT_EQ(Ripped(), c.rip) << c.commandLine;
        EXPECT_EQ(FilesIn(dir).size(), c.rip ? 5u : 0u) << c.commandLine;
        // A windowed run creates its window and starts sound output; a rip does neither.
        EXPECT_EQ(mainWindow != nullptr, !c.rip) << c.commandLine;
        EXPECT_EQ(BassTestCalls().empty(), c.rip) << c.commandLine;
        for (const std::string& name : FilesIn(dir)) {
            unlink(name.c_str());
        }
    }
}

TEST_F(StartupTest, WriteTuneFileWritesAllBytesOrAnEmptyFile) {
    const Bytes data = {1, 2, 3, 0, 10, 13, 26, 255};
    EXPECT_TRUE(WriteTuneFile("out.xm", data.data(), static_cast<uint32_t>(data.size())));
    EXPECT_EQ(ReadFile("out.xm"), data);
    EXPECT_TRUE(WriteTuneFile("out.xm", nullptr, 0));
    EXPECT_TRUE(FileExists("out.xm"));
    EXPECT_TRUE(ReadFile("out.xm").empty());
}

TEST_F(StartupTest, WriteTuneFileSaysWhenTheFileIsNotWrittenInFull) {
    ASSERT_EQ(mkdir("a-folder.xm", 0755), 0);
    ASSERT_EQ(symlink("/dev/full", "full.xm"), 0);
    const Bytes small(100, 7);
    const Bytes large(1 << 20, 7);
    struct Case {
        const char* name;
        const Bytes* data;
        const char* why;
    };
    const Case cases[] = {
        {"no-such-dir/out.xm", &small, "the folder is missing"},
        {"a-folder.xm", &small, "a folder has the name"},
        {"full.xm", &small, "the disk fills when the buffer goes out at close"},
        {"full.xm", &large, "the disk fills during the write"},
    };
    for (const Case& c : cases) {
        EXPECT_FALSE(WriteTuneFile(c.name, c.data->data(), static_cast<uint32_t>(c.data->size()))) << c.why;
    }
    EXPECT_FALSE(FileExists("no-such-dir/out.xm"));
}

TEST_F(StartupTest, RipThatCannotWriteSomeTunesNamesThemAndWritesTheOthers) {
    ASSERT_EQ(mkdir(tuneTable[2].fileName, 0755), 0);
    ASSERT_EQ(symlink("/dev/full", tuneTable[1].fileName), 0);
    EXPECT_EQ(RunProgram("zumbalo -rip"), 1);
    for (int i : {0, 3, 4}) {
        EXPECT_EQ(ReadFile(tuneTable[i].fileName), TestTune(i)) << tuneTable[i].fileName;
    }
    ExpectOneBox("Unable to write brm-kibd.xm\nUnable to write brm-vimb.xm", "Oh my...", MB_ICONWARNING);
    EXPECT_TRUE(HeadlessWindows().empty());
}

TEST_F(StartupTest, RipInAWorkingDirectoryThatIsGoneNamesEveryTune) {
    ASSERT_EQ(rmdir(dir.c_str()), 0);
    EXPECT_EQ(RunProgram("zumbalo -rip"), 1);
    ExpectOneBox(
        "Unable to write brm-zidr.xm\nUnable to write brm-kibd.xm\nUnable to write brm-vimb.xm\n"
        "Unable to write brm-ditr.xm\nUnable to write brm-pids.xm",
        "Oh my...", MB_ICONWARNING);
}

}  // namespace
