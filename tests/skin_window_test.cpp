// The main window: class and creation, centring, caption rule, and the messages its procedure
// turns into program state.
#include <gtest/gtest.h>

#include "tests/fixtures/app/program.h"

namespace {

using namespace fixture;

class MainWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        ResetProgramState();
        resources.Install();
    }
    void TearDown() override { ResetProgramState(); }

    Resources resources;
};

TEST_F(MainWindowTest, IsAHiddenPopupOfTheClassDiskCentredOnTheScreen) {
    struct Case {
        int screenWidth;
        int screenHeight;
        int x;
        int y;
    };
    const Case cases[] = {{1024, 768, 291, 188}, {401, 300, -20, -46}};
    for (const Case& c : cases) {
        ResetProgramState();
        HeadlessSetScreenSize(c.screenWidth, c.screenHeight);
        HWND w = CreateMainWindow(442, 392, "disk", "- zumbalo -");
        ASSERT_NE(w, nullptr);
        EXPECT_EQ(HeadlessWindowClassName(w), "disk");
        EXPECT_EQ(HeadlessWindowCaption(w), "- zumbalo -");
        EXPECT_EQ(HeadlessWindowStyle(w), DWORD(WS_POPUP));
        EXPECT_EQ(HeadlessWindowExStyle(w), 0u);
        EXPECT_FALSE(HeadlessWindowVisible(w));
        POINT at = HeadlessWindowPosition(w);
        EXPECT_EQ(at.x, c.x) << c.screenWidth;
        EXPECT_EQ(at.y, c.y) << c.screenHeight;
        EXPECT_EQ(HeadlessWindowWidth(w), 442);
        EXPECT_EQ(HeadlessWindowHeight(w), 392);
    }
}

TEST_F(MainWindowTest, FailedCreationOrRegistrationGivesNoWindow) {
    for (const char* step : {"CreateWindowExA", "RegisterClassA"}) {
        ResetProgramState();
        HeadlessFail(step, true);
        EXPECT_EQ(CreateMainWindow(442, 392, "disk", "- zumbalo -"), nullptr) << step;
        HeadlessFail(step, false);
    }
}

TEST_F(MainWindowTest, CaptionNamesTheTuneOnlyWhileInactive) {
    mainWindow = CreateMainWindow(442, 392, "disk", "- zumbalo -");
    ShowWindow(mainWindow, SW_SHOW);
    HeadlessActivate(mainWindow);
    EXPECT_FALSE(windowInactive);
    EXPECT_EQ(HeadlessWindowCaption(mainWindow), "- zumbalo -");

    // Inactive before any tune started: still the plain caption.
    HeadlessActivate(nullptr);
    EXPECT_TRUE(windowInactive);
    EXPECT_EQ(HeadlessWindowCaption(mainWindow), "- zumbalo -");

    // A tune start while inactive names it at once.
    captionTuneTitle = tuneTable[0].title;
    RefreshTitle();
    EXPECT_EQ(HeadlessWindowCaption(mainWindow), "[ zaffa is drawing ] - - zumbalo -");

    HeadlessActivate(mainWindow);
    EXPECT_EQ(HeadlessWindowCaption(mainWindow), "- zumbalo -");
    HeadlessActivate(nullptr);
    EXPECT_EQ(HeadlessWindowCaption(mainWindow), "[ zaffa is drawing ] - - zumbalo -");
}

TEST_F(MainWindowTest, EscapeDestroysAndOtherKeysDoNot) {
    mainWindow = CreateMainWindow(442, 392, "disk", "- zumbalo -");
    ShowWindow(mainWindow, SW_SHOW);
    HeadlessActivate(mainWindow);
    HeadlessKeyPress('A');
    HeadlessKeyPress(VK_SPACE);
    HeadlessDispatchAll();
    EXPECT_TRUE(IsWindow(mainWindow));
    EXPECT_FALSE(clickedThisPass);
    HeadlessKeyPress(VK_ESCAPE);
    HeadlessDispatchAll();
    EXPECT_FALSE(IsWindow(mainWindow));
    // The destruction counts as a click of its pass, and posts the quit message.
    EXPECT_TRUE(clickedThisPass);
    EXPECT_TRUE(HeadlessQuitPosted());
    EXPECT_EQ(HeadlessQuitCode(), 0);
}

TEST_F(MainWindowTest, SystemCloseDestroysAndNonClientPressCountsAsClick) {
    mainWindow = CreateMainWindow(442, 392, "disk", "- zumbalo -");
    MainWindowProc(mainWindow, WM_MOUSEMOVE, 0, 0);
    EXPECT_FALSE(clickedThisPass);
    MainWindowProc(mainWindow, WM_NCLBUTTONDOWN, HTCLIENT, 0);
    EXPECT_TRUE(clickedThisPass);
    clickedThisPass = false;
    HeadlessClose(mainWindow);
    HeadlessDispatchAll();
    EXPECT_FALSE(IsWindow(mainWindow));
    EXPECT_TRUE(clickedThisPass);
}

}  // namespace
