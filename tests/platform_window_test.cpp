// Windows of the stand-in: classes and creation, procedures and subclassing chains, synchronous
// sends, properties, destruction, the message queue and its order, the default procedure's close.
#include "tests/platform_support.h"

namespace {

using namespace platformtest;

WNDPROC replacedProc = nullptr;

// A subclass procedure in the way programs write them: log, then hand on to what it replaced.
LRESULT CALLBACK SubclassProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    Log().push_back({"subclass", window, message, wParam, lParam});
    if (message == WM_USER) return 7 + CallWindowProcA(replacedProc, window, message, wParam, lParam);
    return CallWindowProcA(replacedProc, window, message, wParam, lParam);
}

LRESULT CALLBACK AnsweringProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    Log().push_back({"class", window, message, wParam, lParam});
    if (message == WM_USER) return static_cast<LRESULT>(wParam * 10 + lParam);
    if (message == WM_USER + 1) SendMessageA(window, WM_USER + 2, 0, 0);  // a nested send
    return DefWindowProcA(window, message, wParam, lParam);
}

LRESULT CALLBACK RefusingProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_CREATE) return -1;
    return DefWindowProcA(window, message, wParam, lParam);
}

using WindowTest = HeadlessTest;

TEST_F(WindowTest, CreationGivesAHiddenWindowWithTheAskedGeometryStyleAndCaption) {
    RegisterTestClass("Probe");
    HWND window = CreateWindowExA(0, "PROBE", "- caption -", WS_POPUP, -20, 188, 442, 392, nullptr, nullptr,
                                  GetModuleHandleA(nullptr), nullptr);
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(IsWindow(window));
    EXPECT_FALSE(HeadlessWindowVisible(window));
    EXPECT_EQ(HeadlessWindowPosition(window).x, -20);
    EXPECT_EQ(HeadlessWindowPosition(window).y, 188);
    EXPECT_EQ(HeadlessWindowWidth(window), 442);
    EXPECT_EQ(HeadlessWindowHeight(window), 392);
    EXPECT_EQ(HeadlessWindowStyle(window), static_cast<DWORD>(WS_POPUP));
    EXPECT_EQ(HeadlessWindowCaption(window), "- caption -");
    EXPECT_EQ(HeadlessWindowClassName(window), "Probe");
    EXPECT_EQ(HeadlessFindWindow("probe"), window);
    // The procedure sees the creation, nothing else: no activation, no paint before it is shown.
    EXPECT_EQ(MessagesTo("class"), (std::vector<UINT>{WM_NCCREATE, WM_CREATE}));
    EXPECT_EQ(HeadlessActiveWindow(), nullptr);
    EXPECT_EQ(HeadlessDispatchAll(), 0);
}

TEST_F(WindowTest, CreationFailsForUnknownClassRefusedCreateOrInjectedFailure) {
    RegisterTestClass("test");
    EXPECT_EQ(Create("nothing", 0, 0, 10, 10), nullptr);

    WNDCLASSA refusing = {};
    refusing.lpfnWndProc = RefusingProc;
    refusing.lpszClassName = "refusing";
    ASSERT_NE(RegisterClassA(&refusing), 0);
    EXPECT_EQ(Create("refusing", 0, 0, 10, 10), nullptr);
    EXPECT_TRUE(HeadlessWindows().empty());

    // A second registration of a name fails; the first stays in force.
    WNDCLASSA again = refusing;
    again.lpfnWndProc = LoggingProc;
    EXPECT_EQ(RegisterClassA(&again), 0);
    EXPECT_EQ(Create("refusing", 0, 0, 10, 10), nullptr);

    HeadlessFail("CreateWindowExA", true);
    EXPECT_EQ(Create("test", 0, 0, 10, 10), nullptr);
    HeadlessFail("CreateWindowExA", false);
    EXPECT_NE(Create("test", 0, 0, 10, 10), nullptr);
}

TEST_F(WindowTest, ShowingActivatesAndRepaintsOnceAndShowingAgainChangesNothing) {
    RegisterTestClass("test");
    HWND window = Create("test", 0, 0, 10, 10);
    Log().clear();
    EXPECT_FALSE(ShowWindow(window, SW_SHOW));
    EXPECT_TRUE(HeadlessWindowVisible(window));
    EXPECT_EQ(HeadlessActiveWindow(), window);
    EXPECT_EQ(WhoGot(WM_ACTIVATE), (std::vector<std::string>{"class"}));
    EXPECT_EQ(Log().back().message, WM_ACTIVATE);
    EXPECT_EQ(LOWORD(Log().back().wParam), WA_ACTIVE);
    RECT update = HeadlessUpdateRect(window);
    EXPECT_EQ(update.right, 10);
    EXPECT_EQ(update.bottom, 10);

    HeadlessActivate(nullptr);
    Log().clear();
    EXPECT_TRUE(ShowWindow(window, SW_SHOW));
    EXPECT_TRUE(WhoGot(WM_ACTIVATE).empty());
    EXPECT_EQ(HeadlessActiveWindow(), nullptr);
}

TEST_F(WindowTest, SubclassChainRunsNewestFirstAndRestoringGivesBackTheSubclass) {
    RegisterTestClass("test", AnsweringProc);
    HWND window = Create("test", 0, 0, 10, 10);
    replacedProc =
        reinterpret_cast<WNDPROC>(SetWindowLongA(window, GWL_WNDPROC, reinterpret_cast<LONG_PTR>(SubclassProc)));
    ASSERT_EQ(replacedProc, AnsweringProc);
    EXPECT_EQ(GetWindowLongA(window, GWL_WNDPROC), reinterpret_cast<LONG_PTR>(SubclassProc));
    Log().clear();

    // The result travels back through the chain: the class answers 32, the subclass adds 7.
    EXPECT_EQ(SendMessageA(window, WM_USER, 3, 2), 39);
    ASSERT_EQ(Log().size(), 2u);
    EXPECT_EQ(Log()[0].who, "subclass");
    EXPECT_EQ(Log()[1].who, "class");
    EXPECT_EQ(Log()[1].wParam, 3u);
    EXPECT_EQ(Log()[1].lParam, 2);

    // Putting the class procedure back returns the subclass it replaced.
    EXPECT_EQ(SetWindowLongA(window, GWL_WNDPROC, reinterpret_cast<LONG_PTR>(replacedProc)),
              reinterpret_cast<LONG_PTR>(SubclassProc));
    Log().clear();
    EXPECT_EQ(SendMessageA(window, WM_USER, 1, 1), 11);
    EXPECT_EQ(MessagesTo("subclass"), std::vector<UINT>{});

    // Null procedures and dead windows make the calls fail with null, and nothing is replaced.
    EXPECT_EQ(CallWindowProcA(nullptr, window, WM_USER, 1, 1), 0);
    EXPECT_EQ(SetWindowLongA(window, GWL_WNDPROC, 0), 0);
    HeadlessFail("SetWindowLongA", true);
    EXPECT_EQ(SetWindowLongA(window, GWL_WNDPROC, reinterpret_cast<LONG_PTR>(SubclassProc)), 0);
    HeadlessFail("SetWindowLongA", false);
    EXPECT_EQ(GetWindowLongA(window, GWL_WNDPROC), reinterpret_cast<LONG_PTR>(AnsweringProc));
    DestroyWindow(window);
    EXPECT_EQ(SetWindowLongA(window, GWL_WNDPROC, reinterpret_cast<LONG_PTR>(SubclassProc)), 0);
}

TEST_F(WindowTest, SendRunsTheProcedureBeforeReturningAndBypassesTheQueue) {
    RegisterTestClass("test", AnsweringProc);
    HWND window = Create("test", 0, 0, 10, 10);
    PostMessageA(window, WM_USER + 5, 0, 0);
    Log().clear();
    SendMessageA(window, WM_USER + 1, 0, 0);
    // The nested send is handled inside the outer one; the posted message is still waiting.
    ASSERT_EQ(Log().size(), 2u);
    EXPECT_EQ(Log()[0].message, static_cast<UINT>(WM_USER + 1));
    EXPECT_EQ(Log()[1].message, static_cast<UINT>(WM_USER + 2));
    EXPECT_EQ(HeadlessQueuedMessages(), 1u);
    EXPECT_EQ(SendMessageA(nullptr, WM_USER, 1, 1), 0);
}

TEST_F(WindowTest, PropertiesAreKeptPerWindowByNameUntilRemoved) {
    RegisterTestClass("test");
    HWND a = Create("test", 0, 0, 10, 10);
    HWND b = Create("test", 0, 0, 10, 10);
    int objectA = 0, objectB = 0;
    EXPECT_EQ(GetPropA(a, "skin"), nullptr);
    EXPECT_TRUE(SetPropA(a, "skin", &objectA));
    EXPECT_TRUE(SetPropA(b, "skin", &objectB));
    EXPECT_EQ(GetPropA(a, "skin"), &objectA);
    EXPECT_EQ(GetPropA(a, "SKIN"), &objectA);  // names compare without case, as on Windows
    EXPECT_EQ(GetPropA(b, "skin"), &objectB);
    EXPECT_EQ(GetPropA(a, "other"), nullptr);
    EXPECT_TRUE(SetPropA(a, "skin", &objectB));
    EXPECT_EQ(GetPropA(a, "skin"), &objectB);
    EXPECT_EQ(RemovePropA(a, "skin"), &objectB);
    EXPECT_EQ(GetPropA(a, "skin"), nullptr);
    EXPECT_EQ(RemovePropA(a, "skin"), nullptr);
    EXPECT_EQ(GetPropA(b, "skin"), &objectB);

    HeadlessFail("SetPropA", true);
    EXPECT_FALSE(SetPropA(a, "skin", &objectA));
    HeadlessFail("SetPropA", false);
    EXPECT_EQ(GetPropA(a, "skin"), nullptr);
    DestroyWindow(b);
    EXPECT_FALSE(SetPropA(b, "skin", &objectA));
    EXPECT_EQ(GetPropA(b, "skin"), nullptr);
}

HWND windowSeenInDestroy = nullptr;
BOOL existedInDestroy = FALSE;

LRESULT CALLBACK DestroyWatcher(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    Log().push_back({"class", window, message, wParam, lParam});
    if (message == WM_DESTROY) {
        windowSeenInDestroy = window;
        existedInDestroy = IsWindow(window);
        PostQuitMessage(3);
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

TEST_F(WindowTest, DestroySendsDestroyWhileTheWindowStillExistsAndThenItIsGone) {
    RegisterTestClass("test", DestroyWatcher);
    HWND window = Create("test", 0, 0, 10, 10);
    ShowWindow(window, SW_SHOW);
    PostMessageA(window, WM_USER, 0, 0);
    Log().clear();
    EXPECT_TRUE(DestroyWindow(window));
    EXPECT_EQ(windowSeenInDestroy, window);
    EXPECT_TRUE(existedInDestroy);
    // Losing the activation comes first, then destruction.
    EXPECT_EQ(MessagesTo("class"), (std::vector<UINT>{WM_ACTIVATE, WM_DESTROY, WM_NCDESTROY}));
    EXPECT_FALSE(IsWindow(window));
    EXPECT_EQ(HeadlessActiveWindow(), nullptr);
    EXPECT_FALSE(DestroyWindow(window));
    EXPECT_FALSE(ShowWindow(window, SW_SHOW));
    EXPECT_FALSE(InvalidateRect(window, nullptr, TRUE));

    // The message posted to it is dropped; the quit message comes once, with its code.
    EXPECT_TRUE(HeadlessQuitPosted());
    EXPECT_EQ(HeadlessQuitCode(), 3);
    MSG message;
    ASSERT_TRUE(PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(message.message, static_cast<UINT>(WM_QUIT));
    EXPECT_EQ(message.hwnd, nullptr);
    EXPECT_EQ(message.wParam, 3u);
    EXPECT_EQ(DispatchMessageA(&message), 0);
    EXPECT_FALSE(PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE));
}

TEST_F(WindowTest, CloseAsTheSystemDoesDestroysThroughTheDefaultProcedure) {
    HWND window = ShownWindow();
    HeadlessClose(window);
    EXPECT_TRUE(IsWindow(window));  // queued, not sent
    EXPECT_EQ(HeadlessDispatchAll(), 1);
    EXPECT_FALSE(IsWindow(window));
    EXPECT_EQ(MessagesTo("class"), (std::vector<UINT>{WM_CLOSE, WM_ACTIVATE, WM_DESTROY, WM_NCDESTROY}));
}

TEST_F(WindowTest, QueueHandsOutPostedAndInputInOrderThenQuitThenPaints) {
    HWND window = ShownWindow();
    InvalidateRect(window, nullptr, FALSE);
    PostMessageA(window, WM_USER + 1, 0, 0);
    HeadlessKeyDown(VK_ESCAPE + 1);
    PostMessageA(window, WM_USER + 2, 0, 0);
    PostQuitMessage(0);

    std::vector<UINT> order;
    MSG message;
    // Looking without removing shows the head of the queue and leaves it there.
    ASSERT_TRUE(PeekMessageA(&message, nullptr, 0, 0, PM_NOREMOVE));
    EXPECT_EQ(message.message, static_cast<UINT>(WM_USER + 1));
    EXPECT_EQ(HeadlessQueuedMessages(), 3u);
    // A range filter skips what lies outside it.
    ASSERT_TRUE(PeekMessageA(&message, nullptr, WM_KEYDOWN, WM_KEYDOWN, PM_NOREMOVE));
    EXPECT_EQ(message.message, static_cast<UINT>(WM_KEYDOWN));
    while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
        order.push_back(message.message);
        DispatchMessageA(&message);
    }
    EXPECT_EQ(order, (std::vector<UINT>{WM_USER + 1, WM_KEYDOWN, WM_USER + 2, WM_QUIT, WM_PAINT}));
    EXPECT_EQ(MessagesTo("class"), (std::vector<UINT>{WM_USER + 1, WM_KEYDOWN, WM_USER + 2, WM_PAINT}));
}

TEST_F(WindowTest, GetMessageWaitsOnTheClockAndNeverHangsWhenNothingCanCome) {
    HWND window = ShownWindow();
    HeadlessAt(250, [window] { PostMessageA(window, WM_USER, 1, 2); });
    MSG message;
    EXPECT_EQ(GetMessageA(&message, nullptr, 0, 0), TRUE);
    EXPECT_EQ(message.message, static_cast<UINT>(WM_USER));
    EXPECT_EQ(HeadlessTime(), 250u);
    PostQuitMessage(4);
    EXPECT_EQ(GetMessageA(&message, nullptr, 0, 0), FALSE);
    EXPECT_EQ(message.wParam, 4u);
    EXPECT_EQ(GetMessageA(&message, nullptr, 0, 0), -1);
}

TEST_F(WindowTest, KeysGoToTheActiveWindowOnly) {
    HWND window = ShownWindow();
    HeadlessKeyPress(VK_ESCAPE);
    EXPECT_EQ(HeadlessDispatchAll(), 2);
    ASSERT_EQ(Log().size(), 2u);
    EXPECT_EQ(Log()[0].message, static_cast<UINT>(WM_KEYDOWN));
    EXPECT_EQ(Log()[0].wParam, static_cast<WPARAM>(VK_ESCAPE));
    EXPECT_EQ(Log()[1].message, static_cast<UINT>(WM_KEYUP));
    EXPECT_EQ(Log()[0].window, window);

    HeadlessActivate(nullptr);
    Log().clear();
    HeadlessKeyPress(VK_ESCAPE);
    EXPECT_EQ(HeadlessDispatchAll(), 0);
}

TEST_F(WindowTest, ActivationChangesTellBothWindows) {
    RegisterTestClass("test");
    HWND a = Create("test", 0, 0, 10, 10);
    HWND b = Create("test", 20, 0, 10, 10);
    ShowWindow(a, SW_SHOW);
    ShowWindow(b, SW_SHOW);
    EXPECT_EQ(HeadlessActiveWindow(), b);
    Log().clear();
    HeadlessActivate(a);
    ASSERT_EQ(Log().size(), 2u);
    EXPECT_EQ(Log()[0].window, b);
    EXPECT_EQ(Log()[0].wParam, static_cast<WPARAM>(WA_INACTIVE));
    EXPECT_EQ(Log()[1].window, a);
    EXPECT_EQ(Log()[1].wParam, static_cast<WPARAM>(WA_ACTIVE));
    EXPECT_EQ(GetActiveWindow(), a);
    Log().clear();
    HeadlessActivate(a);  // already active: nothing
    EXPECT_TRUE(Log().empty());
    HeadlessActivate(nullptr);
    ASSERT_EQ(Log().size(), 1u);
    EXPECT_EQ(Log()[0].window, a);
    EXPECT_EQ(Log()[0].wParam, static_cast<WPARAM>(WA_INACTIVE));
}

TEST_F(WindowTest, CaptionChangesAreRecordedInOrder) {
    HWND window = ShownWindow();
    EXPECT_TRUE(SetWindowTextA(window, "[ one ] - - x -"));
    EXPECT_TRUE(SetWindowTextA(window, "- x -"));
    EXPECT_EQ(HeadlessWindowCaption(window), "- x -");
    EXPECT_EQ(HeadlessCaptionHistory(window), (std::vector<std::string>{"title", "[ one ] - - x -", "- x -"}));
    char buffer[4];
    EXPECT_EQ(GetWindowTextA(window, buffer, sizeof buffer), 3);
    EXPECT_STREQ(buffer, "- x");
    // The text goes through the window's procedure, as WM_SETTEXT.
    EXPECT_EQ(WhoGot(WM_SETTEXT).size(), 2u);
}

}  // namespace
