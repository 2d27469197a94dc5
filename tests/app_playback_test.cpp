// Playback control called directly, with the window, skin and sound output set up as the
// windowed mode leaves them: what each start, failed start and pause press does to the sound
// calls, the current-tune state, the caption and the ticker clock.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/fixtures/app/program.h"

namespace {

using namespace fixture;

using Calls = std::vector<std::string>;

class PlaybackTest : public ::testing::Test {
protected:
    void SetUp() override { ResetProgramState(); }
    void TearDown() override { ResetProgramState(); }

    // The windowed mode's start-up, without its loop.
    void Start() {
        resources.Install();
        LoadTuneArchive();
        int status = 0;
        ASSERT_TRUE(StartWindowedMode(status));
        BassTestClearCalls();
    }

    static Calls Started(uint32_t freed, uint32_t played) {
        return {"BASS_Stop()", "BASS_Start()", "BASS_MusicFree(" + std::to_string(freed) + ")",
                "BASS_MusicLoad(1,<data>,0,0,2070)", "BASS_MusicPlay(" + std::to_string(played) + ")"};
    }

    Resources resources;
};

TEST_F(PlaybackTest, FirstStartFreesHandleZeroThenLoadsAndPlays) {
    Start();
    HeadlessSetTime(12345);
    EXPECT_EQ(SelectTune(3), 1);
    ASSERT_NE(musicHandle, 0u);
    EXPECT_EQ(BassTestCalls(), Started(0, musicHandle));
    EXPECT_EQ(BassTestState().playing, musicHandle);
    EXPECT_EQ(currentTuneIndex, 3);
    EXPECT_EQ(currentTune, &tuneTable[3]);
    EXPECT_FALSE(paused);
    EXPECT_EQ(tickerStart, 12345u);
    EXPECT_EQ(BassTestState().loadedCount, 1u);
}

TEST_F(PlaybackTest, SameTuneAgainIsExtractedLoadedAndStartedAnew) {
    Start();
    ASSERT_EQ(SelectTune(0), 1);
    uint32_t first = musicHandle;
    BassTestClearCalls();
    HeadlessSetTime(9000);
    ASSERT_EQ(SelectTune(0), 1);
    EXPECT_NE(musicHandle, 0u);
    EXPECT_EQ(BassTestCalls(), Started(first, musicHandle));
    EXPECT_EQ(tickerStart, 9000u);
    EXPECT_EQ(BassTestState().loadedCount, 1u);
    // The clock restarted, so the ticker is back at the tune's first line.
    EXPECT_STREQ(PlaceTickerLine(GetTickCount() - tickerStart, currentTuneIndex).line, ":: ZAFFA IS DRAWING ::");
}

TEST_F(PlaybackTest, TuneThatCannotBeExtractedChangesOnlyTheIndex) {
    std::vector<StoredFile> files = TestTuneFiles();
    files[1].badCrc = true;
    resources.archive = Scrambled(StoredArchive(files));
    Start();
    ASSERT_EQ(SelectTune(4), 1);
    uint32_t handle = musicHandle;
    HeadlessActivate(nullptr);
    std::string caption = HeadlessWindowCaption(mainWindow);
    ASSERT_EQ(caption, "[ pixo is doing something ] - - zumbalo -");
    BassTestClearCalls();
    HeadlessSetTime(20000);
    EXPECT_EQ(SelectTune(1), 0);
    EXPECT_EQ(BassTestCalls(), (Calls{"BASS_Stop()", "BASS_Start()"}));
    EXPECT_EQ(currentTuneIndex, 1);
    EXPECT_EQ(currentTune, &tuneTable[4]);
    EXPECT_EQ(musicHandle, handle);
    EXPECT_EQ(tickerStart, 0u);
    EXPECT_EQ(HeadlessWindowCaption(mainWindow), caption);
    // The ticker shows the clicked row's list at the running clock: slot 4 of 6 lines.
    EXPECT_STREQ(PlaceTickerLine(20000, currentTuneIndex).line, "THEN HE ANSWERED. AND HE IS JAZZY.");
}

TEST_F(PlaybackTest, ModuleThatCannotBeLoadedLeavesNoHandle) {
    std::vector<StoredFile> files = TestTuneFiles();
    files[2].data = BytesOfText("this is no module at all");
    resources.archive = Scrambled(StoredArchive(files));
    Start();
    ASSERT_EQ(SelectTune(0), 1);
    uint32_t handle = musicHandle;
    BassTestClearCalls();
    HeadlessSetTime(5000);
    EXPECT_EQ(SelectTune(2), 0);
    // Not a module, so not one that fits its buffer: no load call is made for it.
    EXPECT_EQ(BassTestCalls(),
              (Calls{"BASS_Stop()", "BASS_Start()", "BASS_MusicFree(" + std::to_string(handle) + ")"}));
    EXPECT_EQ(musicHandle, 0u);
    EXPECT_EQ(currentTuneIndex, 2);
    EXPECT_EQ(currentTune, &tuneTable[0]);
    EXPECT_EQ(tickerStart, 0u);
    // The next start frees handle 0 again.
    BassTestClearCalls();
    ASSERT_EQ(SelectTune(3), 1);
    EXPECT_EQ(BassTestCalls(), Started(0, musicHandle));
}

// A tune cut short in the archive still claims its full length in its headers. The extracted
// buffer has the cut size, so under ASan any read past it would stop the test.
TEST_F(PlaybackTest, ModuleLongerThanItsExtractedSizeIsAFailedLoad) {
    std::vector<StoredFile> files = TestTuneFiles();
    Bytes tune = ReadFile(std::string(ZUMBALO_SOURCE_DIR) + "/resources/tunes/brm-kibd.xm");
    ASSERT_GT(tune.size(), 1000u);
    tune.resize(1000);
    files[2].data = tune;
    resources.archive = Scrambled(StoredArchive(files));
    Start();
    ASSERT_EQ(SelectTune(0), 1);
    uint32_t handle = musicHandle;
    BassTestClearCalls();
    EXPECT_EQ(SelectTune(2), 0);
    EXPECT_EQ(BassTestCalls(),
              (Calls{"BASS_Stop()", "BASS_Start()", "BASS_MusicFree(" + std::to_string(handle) + ")"}));
    EXPECT_EQ(musicHandle, 0u);
    EXPECT_EQ(currentTune, &tuneTable[0]);
    EXPECT_EQ(BassTestState().loadedCount, 0u);
}

TEST_F(PlaybackTest, ModuleThatDoesNotPlayStaysLoadedUntilTheNextLoad) {
    Start();
    ASSERT_EQ(SelectTune(0), 1);
    uint32_t first = musicHandle;
    HeadlessActivate(nullptr);
    std::string caption = HeadlessWindowCaption(mainWindow);
    ASSERT_EQ(caption, "[ zaffa is drawing ] - - zumbalo -");
    BassTestSetPlayFails(true);
    BassTestClearCalls();
    HeadlessSetTime(7000);
    EXPECT_EQ(SelectTune(3), 0);
    uint32_t refused = musicHandle;
    ASSERT_NE(refused, 0u);
    EXPECT_NE(refused, first);
    EXPECT_EQ(BassTestCalls(), Started(first, refused));
    EXPECT_EQ(BassTestState().loadedCount, 1u);
    EXPECT_EQ(currentTuneIndex, 3);
    EXPECT_EQ(currentTune, &tuneTable[0]);
    EXPECT_EQ(tickerStart, 0u);
    EXPECT_EQ(HeadlessWindowCaption(mainWindow), caption);
    // The refused module is the one the next start frees.
    BassTestSetPlayFails(false);
    BassTestClearCalls();
    ASSERT_EQ(SelectTune(1), 1);
    EXPECT_EQ(BassTestCalls(), Started(refused, musicHandle));
    EXPECT_EQ(BassTestState().loadedCount, 1u);
}

TEST_F(PlaybackTest, PauseBeforeAnyTuneAndResume) {
    Start();
    TogglePause();
    EXPECT_TRUE(paused);
    TogglePause();
    EXPECT_FALSE(paused);
    TogglePause();
    EXPECT_TRUE(paused);
    EXPECT_EQ(BassTestCalls(), (Calls{"BASS_Pause()", "BASS_Start()", "BASS_Pause()"}));
    EXPECT_EQ(musicHandle, 0u);
}

TEST_F(PlaybackTest, TuneSelectedWhilePausedIsLoadedPlayedAndUnpauses) {
    Start();
    ASSERT_EQ(SelectTune(0), 1);
    uint32_t first = musicHandle;
    TogglePause();
    ASSERT_TRUE(paused);
    EXPECT_TRUE(BassTestState().paused);
    BassTestClearCalls();
    EXPECT_EQ(SelectTune(1), 1);
    EXPECT_EQ(BassTestCalls(), Started(first, musicHandle));
    EXPECT_FALSE(paused);
    EXPECT_EQ(currentTune, &tuneTable[1]);
    EXPECT_EQ(BassTestState().playing, musicHandle);
    EXPECT_TRUE(BassTestState().outputRunning);
    // So the next press of the pause button pauses.
    BassTestClearCalls();
    TogglePause();
    EXPECT_EQ(BassTestCalls(), (Calls{"BASS_Pause()"}));
    EXPECT_TRUE(paused);
}

TEST_F(PlaybackTest, FailedStartWhilePausedStillLeavesOutputAndFlagInStep) {
    std::vector<StoredFile> files = TestTuneFiles();
    files[3].badCrc = true;
    resources.archive = Scrambled(StoredArchive(files));
    Start();
    TogglePause();
    ASSERT_TRUE(paused);
    EXPECT_EQ(SelectTune(3), 0);
    // Output was started again, and the flag says so: one press pauses.
    EXPECT_TRUE(BassTestState().outputRunning);
    EXPECT_FALSE(paused);
}

TEST_F(PlaybackTest, StartLeavesThePlainArtworkInTheBackBuffer) {
    Start();
    DrawTicker(2000, -1);
    int w = 0, h = 0;
    std::vector<uint32_t> before = HeadlessSurfacePixels(mainSkin->Surface(), &w, &h);
    ASSERT_NE(before[size_t(375 * w + 111)], ArtworkColour(111, 375)) << "the ticker drew nothing";
    SelectTune(2);
    std::vector<uint32_t> after = HeadlessSurfacePixels(mainSkin->Surface(), &w, &h);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            ASSERT_EQ(after[size_t(y * w + x)], ArtworkColour(x, y)) << x << "," << y;
        }
    }
}

TEST_F(PlaybackTest, StartWhileInactiveNamesTheTuneInTheCaptionAtOnce) {
    Start();
    HeadlessActivate(mainWindow);
    HeadlessActivate(nullptr);
    ASSERT_TRUE(windowInactive);
    EXPECT_EQ(HeadlessWindowCaption(mainWindow), "- zumbalo -");
    ASSERT_EQ(SelectTune(0), 1);
    EXPECT_EQ(HeadlessWindowCaption(mainWindow), "[ zaffa is drawing ] - - zumbalo -");
    ASSERT_EQ(SelectTune(2), 1);
    EXPECT_EQ(HeadlessWindowCaption(mainWindow), "[ vilmar is motorbiking ] - - zumbalo -");
}

}  // namespace
