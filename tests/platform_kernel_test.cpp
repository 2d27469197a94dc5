// The stand-in's kernel side and the driver's clock and dialogs: embedded resources, the command
// line, the tick counter with Sleep and the timeline, message boxes, screen metrics.
#include "tests/platform_support.h"

namespace {

using namespace platformtest;

using KernelTest = HeadlessTest;

// The table registered here points at these local arrays, and LockResource is expected to return
// those very pointers, so the arrays have to outlive each lookup in the test.
TEST_F(KernelTest, ResourcesAreFoundByNumberAndTypeAndLockGivesTheWritableBytesThemselves) {
    unsigned char region[] = {1, 2, 3, 4, 5};
    unsigned char archive[] = {9, 8, 7};
    unsigned char bitmap[] = {'B', 'M'};
    // A row gives its type either as a name with the number 0, or as null with a number; 2 is the
    // value behind RT_BITMAP. Number 103 appears under both kinds, so a lookup that ignored the
    // type would find the wrong bytes.
    const Win32EmbeddedResource items[] = {
        {"BINARY", 0, 103, region, sizeof region},
        {"BINARY", 0, 107, archive, sizeof archive},
        {nullptr, 2, 103, bitmap, sizeof bitmap},
        {"BINARY", 0, 108, nullptr, 0},
    };
    Win32SetEmbeddedResources(items, 4);
    HMODULE module = GetModuleHandleA(nullptr);
    ASSERT_NE(module, nullptr);

    HRSRC found = FindResourceA(nullptr, MAKEINTRESOURCEA(107), "BINARY");
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(SizeofResource(nullptr, found), 3u);
    HGLOBAL loaded = LoadResource(nullptr, found);
    auto* bytes = static_cast<unsigned char*>(LockResource(loaded));
    ASSERT_EQ(bytes, archive);
    bytes[0] ^= 0x55;  // descrambling in place must be possible
    EXPECT_EQ(archive[0], 9 ^ 0x55);
    FreeResource(loaded);

    // The type name compares without case; the same number under another type is another item.
    HRSRC regionItem = FindResourceA(module, MAKEINTRESOURCEA(103), "binary");
    ASSERT_NE(regionItem, nullptr);
    EXPECT_EQ(SizeofResource(module, regionItem), 5u);
    HRSRC bitmapItem = FindResourceA(module, MAKEINTRESOURCEA(103), RT_BITMAP);
    ASSERT_NE(bitmapItem, nullptr);
    EXPECT_EQ(LockResource(LoadResource(module, bitmapItem)), bitmap);

    // An item without bytes is still found: the handle is not null and the size is 0, which lets a
    // caller tell an empty item from a missing one.
    HRSRC empty = FindResourceA(nullptr, MAKEINTRESOURCEA(108), "BINARY");
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(SizeofResource(nullptr, empty), 0u);

    // Three different misses: a number that is not in the table, a type name that is not in it,
    // and a numeric type under which 107 is not registered.
    EXPECT_EQ(FindResourceA(nullptr, MAKEINTRESOURCEA(104), "BINARY"), nullptr);
    EXPECT_EQ(FindResourceA(nullptr, MAKEINTRESOURCEA(107), "TEXT"), nullptr);
    EXPECT_EQ(FindResourceA(nullptr, MAKEINTRESOURCEA(107), RT_RCDATA), nullptr);
    // Handles that did not come from FindResourceA are refused, never read.
    HRSRC bogus = reinterpret_cast<HRSRC>(static_cast<uintptr_t>(0x1234));
    EXPECT_EQ(LoadResource(nullptr, bogus), nullptr);
    EXPECT_EQ(SizeofResource(nullptr, bogus), 0u);
    EXPECT_EQ(LockResource(nullptr), nullptr);

    // Item 107 was found above with the same arguments, so the null here comes from the failure
    // switch alone.
    HeadlessFail("FindResourceA", true);
    EXPECT_EQ(FindResourceA(nullptr, MAKEINTRESOURCEA(107), "BINARY"), nullptr);
    HeadlessFail("FindResourceA", false);
    // The switch is set per function name. FindResourceA is turned back on first, and the handle
    // used next is the good one from the start of the test, so LoadResource alone is what fails.
    HeadlessFail("LoadResource", true);
    EXPECT_EQ(LoadResource(nullptr, found), nullptr);
}

TEST_F(KernelTest, CommandLineIsBuiltFromTheArgumentsAsWindowsShowsIt) {
    struct Case {
        std::vector<const char*> args;
        const char* line;
    };
    // An argument is quoted when it is empty or holds a space or a tab. Inside quotes a quote mark
    // gets a backslash, and a backslash at the end is doubled so that it does not escape the
    // closing quote. A backslash in an unquoted argument stays as it is, as in the last case.
    const Case cases[] = {
        {{"./zumbalo"}, "./zumbalo"},
        {{"./zumbalo", "-rip"}, "./zumbalo -rip"},
        {{"/opt/my disk/zumbalo", "a b", ""}, "\"/opt/my disk/zumbalo\" \"a b\" \"\""},
        {{"x", "tab\there"}, "x \"tab\there\""},
        {{"x", "say \"hi\" now"}, "x \"say \\\"hi\\\" now\""},
        {{"x", "ends in \\"}, "x \"ends in \\\\\""},
        {{"x", "no\\space"}, "x no\\space"},
    };
    for (const Case& c : cases) {
        char buffer[128];
        // The same arguments go through the builder and then through GetCommandLineA, so both
        // routes must agree on the quoting. The returned length leaves out the terminator, as
        // strlen does.
        size_t length = Win32BuildCommandLine(static_cast<int>(c.args.size()), c.args.data(), buffer, sizeof buffer);
        EXPECT_STREQ(buffer, c.line);
        EXPECT_EQ(length, std::strlen(c.line));
        Win32SetCommandLineFromArgs(static_cast<int>(c.args.size()), c.args.data());
        EXPECT_STREQ(GetCommandLineA(), c.line);
    }
    // A short buffer gets a cut, terminated text and the full length back.
    const char* args[] = {"./zumbalo", "-rip"};
    char small[6];
    // The full text is 9 + 1 + 4 = 14 characters. Six bytes hold five of them and the terminator,
    // and the return value still tells the caller how much room the whole text needs.
    EXPECT_EQ(Win32BuildCommandLine(2, args, small, sizeof small), 14u);
    EXPECT_STREQ(small, "./zum");
    // Text set this way is returned as given, replacing what the arguments produced.
    HeadlessSetCommandLine("prog --rip");
    EXPECT_STREQ(GetCommandLineA(), "prog --rip");
}

TEST_F(KernelTest, TimeIsVirtualAndMovesOnlyBySleep) {
    EXPECT_EQ(GetTickCount(), 0u);
    // The start lies 16 ticks before the wrap: the first sleep reaches 0xFFFFFFFA and the second
    // passes zero and ends at 4.
    HeadlessSetTime(0xFFFFFFF0u);
    std::vector<DWORD> seen;
    // The callback receives the time after the sleep has moved the clock, so the recorded values
    // are the end points, not the starts.
    HeadlessOnSleep([&](DWORD now) { seen.push_back(now); });
    Sleep(10);
    Sleep(10);
    EXPECT_EQ(GetTickCount(), 0x00000004u);  // wraps like the 32-bit counter
    EXPECT_EQ(seen, (std::vector<DWORD>{0xFFFFFFFAu, 0x00000004u}));
    EXPECT_EQ(HeadlessTime(), 4u);
}

TEST_F(KernelTest, TimelineActionsRunOnceDueInTimeThenAddedOrder) {
    std::vector<int> ran;
    // The times are points on the clock, not delays. The latest action is added first so that
    // running in order of adding would give a different result.
    HeadlessAt(30, [&] { ran.push_back(3); });
    HeadlessAt(10, [&] { ran.push_back(1); });
    HeadlessAt(10, [&] {
        ran.push_back(2);
        HeadlessAt(15, [&] { ran.push_back(4); });  // already due when added at 20: runs in the same sleep
    });
    EXPECT_EQ(HeadlessPendingActions(), 3u);
    Sleep(9);
    EXPECT_TRUE(ran.empty());
    // The clock goes from 9 to 20. Both actions for 10 run in the order they were added, then the
    // one for 15 that the second of them added; the action for 30 keeps waiting.
    Sleep(11);
    EXPECT_EQ(ran, (std::vector<int>{1, 2, 4}));
    // The clock lands exactly on 30, which is enough: an action is due when its time is reached,
    // not after it has passed.
    Sleep(10);
    EXPECT_EQ(ran, (std::vector<int>{1, 2, 4, 3}));
    EXPECT_EQ(HeadlessPendingActions(), 0u);
    Sleep(100);
    EXPECT_EQ(ran.size(), 4u);
}

TEST_F(KernelTest, MessageBoxesAreRecordedPrintedOnOneLineAndAnswered) {
    HWND window = ShownWindow();
    HeadlessSetTime(1234);
    std::vector<HWND> activeDuring;
    HeadlessOnMessageBox([&](const HeadlessMessageBox& box) {
        // Sampled inside the callback, while the box counts as open; after MessageBoxA returns the
        // window is active again and the null would be missed.
        activeDuring.push_back(HeadlessActiveWindow());
        return box.caption == "ask" ? IDCANCEL : IDOK;
    });
    // Capturing has to begin before the first box, because the text is printed during the call.
    // The line break becomes a space in the printed line, while the recorded text checked below
    // keeps it.
    testing::internal::CaptureStderr();
    EXPECT_EQ(MessageBoxA(window, "first line\nsecond line", "INFO", MB_ICONINFORMATION), IDOK);
    EXPECT_EQ(MessageBoxA(nullptr, "sure?", "ask", MB_OKCANCEL), IDCANCEL);
    std::string printed = testing::internal::GetCapturedStderr();
    EXPECT_EQ(printed, "INFO: first line second line\nask: sure?\n");

    const std::vector<HeadlessMessageBox>& boxes = HeadlessMessageBoxes();
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[0].owner, window);
    EXPECT_EQ(boxes[0].text, "first line\nsecond line");
    EXPECT_EQ(boxes[0].caption, "INFO");
    EXPECT_EQ(boxes[0].style, static_cast<UINT>(MB_ICONINFORMATION));
    EXPECT_EQ(boxes[0].time, 1234u);
    EXPECT_EQ(boxes[1].owner, nullptr);

    // While a box is up it has the activation; the window gets it back afterwards.
    EXPECT_EQ(activeDuring, (std::vector<HWND>{nullptr, nullptr}));
    EXPECT_EQ(HeadlessActiveWindow(), window);
    // The low word of wParam carries the activation state. Two boxes give two pairs of losing and
    // regaining it, and the second box takes the activation from the window although it has no
    // owner.
    std::vector<WPARAM> activations;
    for (const Logged& entry : Log()) {
        if (entry.message == WM_ACTIVATE) activations.push_back(LOWORD(entry.wParam));
    }
    EXPECT_EQ(activations, (std::vector<WPARAM>{WA_INACTIVE, WA_ACTIVE, WA_INACTIVE, WA_ACTIVE}));
}

TEST_F(KernelTest, ScreenSizeComesFromTheDriver) {
    EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), 1024);
    EXPECT_EQ(GetSystemMetrics(SM_CYSCREEN), 768);
    // Later calls report the new size at once, without a reset.
    HeadlessSetScreenSize(401, 300);
    EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), 401);
    EXPECT_EQ(GetSystemMetrics(SM_CYSCREEN), 300);
    EXPECT_STREQ(Win32BackendName(), "headless");
}

TEST_F(KernelTest, ResetForgetsWindowsObjectsAndQueueAndOldHandlesStayInvalid) {
    HWND window = ShownWindow();
    HRGN region = RegionOf({{0, 0, 1, 1}});
    PostMessageA(window, WM_USER, 0, 0);
    HeadlessSetTime(50);
    // Emptied just before the reset, so that an empty log afterwards shows that the window was
    // dropped without a destroy message.
    Log().clear();
    HeadlessReset();
    EXPECT_TRUE(Log().empty());  // windows go without messages
    EXPECT_FALSE(IsWindow(window));
    EXPECT_FALSE(DeleteObject(region));
    EXPECT_EQ(HeadlessQueuedMessages(), 0u);
    EXPECT_EQ(HeadlessLiveGdiObjects(), 0);
    EXPECT_EQ(GetTickCount(), 0u);
    RegisterTestClass("test");  // the class is gone too, so it registers again
    HWND next = Create("test", 0, 0, 10, 10);
    // The new window must not get the old handle value, or a handle kept from before the reset
    // would silently name the new window.
    EXPECT_NE(next, window);
}

}  // namespace
