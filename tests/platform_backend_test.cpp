// The window system reaches its backend only through the table of operations: a backend that
// fills a few of them is called for those, and the defaults carry everything it leaves out.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/win32/backend.h"
#include "platform/win32/pumping.h"
#include "tests/platform_support.h"

namespace {

using namespace platformtest;

// What the recording backend was asked to do, one line per call.
std::vector<std::string>& Calls() {
    static std::vector<std::string> calls;
    return calls;
}

void RecordCreated(win32::Window&) { Calls().push_back("created"); }
void RecordShown(win32::Window&) { Calls().push_back("shown"); }
void RecordCursor(int systemId) { Calls().push_back("cursor " + std::to_string(systemId)); }
void RecordPresent(win32::Window&, const RECT& r) {
    Calls().push_back("present " + std::to_string(r.left) + "," + std::to_string(r.top) + "-" +
                      std::to_string(r.right) + "," + std::to_string(r.bottom));
}
POINT FixedPointer() { return {7, 9}; }
int AnswerNo(HWND, const char* text, const char* caption, UINT) {
    Calls().push_back(std::string("box ") + caption + ": " + text);
    return IDNO;
}

const win32::BackendOps recording = {
    .name = "recording",
    .windowCreated = RecordCreated,
    .windowShown = RecordShown,
    .present = RecordPresent,
    .pointer = FixedPointer,
    .setCursor = RecordCursor,
    .messageBox = AnswerNo,
};

class BackendTest : public HeadlessTest {
protected:
    void SetUp() override {
        HeadlessTest::SetUp();
        Calls().clear();
        ASSERT_TRUE(win32::UseBackend(recording));
    }
    void TearDown() override { HeadlessReset(); }
};

TEST_F(BackendTest, TheOperationsItFillsAreCalledThroughTheTable) {
    EXPECT_STREQ(Win32BackendName(), "recording");
    HWND window = ShownWindow();
    HCURSOR hand = LoadCursorA(nullptr, IDC_HAND);
    SetCursor(hand);
    SetCursor(hand);  // no change, nothing to show
    POINT at = {0, 0};
    EXPECT_TRUE(GetCursorPos(&at));
    EXPECT_EQ(at.x, 7);
    EXPECT_EQ(at.y, 9);
    EXPECT_EQ(MessageBoxA(window, "text", "caption", MB_YESNO), IDNO);
    EXPECT_EQ(Calls(),
              (std::vector<std::string>{"created", "shown", "present 0,0-40,30", "cursor 32649", "box caption: text"}));
}

TEST_F(BackendTest, APaintPresentsOnlyWhatItDrew) {
    HWND window = ShownWindow();
    Calls().clear();
    const RECT part = {5, 6, 15, 20}, outside = {50, 50, 60, 60};
    // The class's brush erases what is asked; a repaint without erase draws nothing here.
    InvalidateRect(window, &part, TRUE);
    HeadlessDispatchAll();
    InvalidateRect(window, &outside, TRUE);
    InvalidateRect(window, nullptr, FALSE);
    HeadlessDispatchAll();
    InvalidateRect(window, nullptr, TRUE);
    HeadlessDispatchAll();
    EXPECT_EQ(Calls(), (std::vector<std::string>{"present 5,6-15,20", "present 0,0-40,30"}));
}

TEST_F(BackendTest, TheDefaultsCarryWhatItLeavesOut) {
    HWND window = ShownWindow();
    EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), 1024);
    EXPECT_TRUE(InvalidateRect(window, nullptr, FALSE));
    EXPECT_TRUE(UpdateWindow(window));
    MSG message;
    while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&message);
    EXPECT_TRUE(DestroyWindow(window));
    EXPECT_FALSE(IsWindow(window));
    // A backend with nothing but a name: a message box goes to standard error, answered OK.
    ASSERT_TRUE(win32::UseBackend({.name = "bare"}));
    EXPECT_EQ(MessageBoxA(nullptr, "text", "caption", MB_YESNO), IDOK);
    EXPECT_STREQ(Win32BackendName(), "bare");
}

// Passes (from 1) in which input was waiting, and those in which SDL is let pump.
struct PumpCase {
    const char* what;
    std::vector<int> input;
    std::vector<int> pumped;
};

TEST(PumpSchedule, InputPumpsAtOnceAndForAWhileAfterwardsQuietPassesOnlyNowAndThen) {
    const PumpCase cases[] = {
        {"quiet", {}, {4, 8, 12}},
        {"one input", {2}, {2, 3, 4, 5, 6, 10}},
        {"input again while eager", {2, 4}, {2, 3, 4, 5, 6, 7, 8, 12}},
        {"input on a quiet pump", {4}, {4, 5, 6, 7, 8, 12}},
    };
    for (const PumpCase& c : cases) {
        win32::PumpSchedule schedule(4);
        std::vector<int> pumped;
        for (int pass = 1; pass <= 12; ++pass) {
            bool input = std::find(c.input.begin(), c.input.end(), pass) != c.input.end();
            if (schedule.Pass(input)) pumped.push_back(pass);
        }
        EXPECT_EQ(pumped, c.pumped) << c.what;
    }
}

}  // namespace
