// The scripted user of the headless stand-in against the window system: presses through window
// outlines, the default procedure's caption move loop following the pointer's path until the
// release, pointer position and client coordinates, cursor shape, and region ownership.
#include "tests/platform_support.h"

namespace {

using namespace platformtest;

std::vector<POINT> positionsSeenOnMove;

// Turns every press into a caption drag, as a skinned window does, and records where the window
// was each time it moved.
LRESULT CALLBACK DraggingProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    Log().push_back({"class", window, message, wParam, lParam});
    if (message == WM_LBUTTONDOWN) {
        SendMessageA(window, WM_NCLBUTTONDOWN, HTCAPTION, 0);
        Log().push_back({"after-move", window, message, wParam, lParam});
    }
    if (message == WM_MOVE) {
        RECT r;
        GetWindowRect(window, &r);
        positionsSeenOnMove.push_back({r.left, r.top});
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

class InputTest : public HeadlessTest {
protected:
    void SetUp() override {
        HeadlessTest::SetUp();
        positionsSeenOnMove.clear();
    }

    HWND DraggableWindow() {
        RegisterTestClass("drag", DraggingProc);
        HWND window = Create("drag", 100, 50, 40, 30);
        ShowWindow(window, SW_SHOW);
        HeadlessDispatchAll();
        Log().clear();
        return window;
    }
};

TEST_F(InputTest, DragMovesTheWindowAlongThePathAndTheDispatchReturnsOnlyAfterTheRelease) {
    HWND window = DraggableWindow();
    HeadlessDrag({110, 60}, {{115, 62}, {130, 70}, {90, 40}});
    EXPECT_EQ(HeadlessPendingPointerEvents(), 4u);  // waiting behind the press

    MSG message;
    ASSERT_TRUE(PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(message.message, static_cast<UINT>(WM_LBUTTONDOWN));
    EXPECT_EQ(GET_X_LPARAM(message.lParam), 10);
    EXPECT_EQ(GET_Y_LPARAM(message.lParam), 10);
    DispatchMessageA(&message);

    // Each step of the path moved the window by the pointer's offset from the press.
    EXPECT_EQ(positionsSeenOnMove.size(), 3u);
    const POINT expected[] = {{105, 52}, {120, 60}, {80, 30}};
    for (size_t i = 0; i < positionsSeenOnMove.size() && i < 3; ++i) {
        EXPECT_EQ(positionsSeenOnMove[i].x, expected[i].x) << i;
        EXPECT_EQ(positionsSeenOnMove[i].y, expected[i].y) << i;
    }
    EXPECT_EQ(HeadlessWindowPosition(window).x, 80);
    EXPECT_EQ(HeadlessWindowPosition(window).y, 30);
    EXPECT_EQ(HeadlessMoveLoopCount(), 1);
    EXPECT_FALSE(HeadlessPointerButtonDown());
    EXPECT_EQ(HeadlessPendingPointerEvents(), 0u);
    // The move loop ate the release: no button-up reaches the window.
    EXPECT_EQ(HeadlessQueuedMessages(), 0u);
    std::vector<UINT> seen = MessagesTo("class");
    EXPECT_EQ(std::count(seen.begin(), seen.end(), static_cast<UINT>(WM_LBUTTONUP)), 0);
    EXPECT_EQ(seen.front(), static_cast<UINT>(WM_LBUTTONDOWN));
    EXPECT_EQ(seen[1], static_cast<UINT>(WM_NCLBUTTONDOWN));
    EXPECT_EQ(seen[2], static_cast<UINT>(WM_ENTERSIZEMOVE));
    EXPECT_EQ(seen.back(), static_cast<UINT>(WM_EXITSIZEMOVE));
    EXPECT_EQ(Log().back().who, "after-move");

    // The pointer is where the release left it, and over the same client point as at the press.
    POINT pointer;
    ASSERT_TRUE(GetCursorPos(&pointer));
    EXPECT_EQ(pointer.x, 90);
    EXPECT_EQ(pointer.y, 40);
    ASSERT_TRUE(ScreenToClient(window, &pointer));
    EXPECT_EQ(pointer.x, 10);
    EXPECT_EQ(pointer.y, 10);
}

TEST_F(InputTest, MoveLoopWaitsForTheTimelineWhenThePathRunsOut) {
    HWND window = DraggableWindow();
    HeadlessPointerPress(110, 60);
    HeadlessPointerMove(120, 60);
    HeadlessAt(500, [] { HeadlessPointerMove(140, 90); });
    HeadlessAt(900, [] { HeadlessPointerRelease(140, 90); });
    HeadlessDispatchAll();
    EXPECT_EQ(HeadlessTime(), 900u);
    EXPECT_EQ(HeadlessWindowPosition(window).x, 130);
    EXPECT_EQ(HeadlessWindowPosition(window).y, 80);
    EXPECT_FALSE(HeadlessPointerButtonDown());
}

TEST_F(InputTest, PaintsAreServedWhileTheWindowIsDragged) {
    HWND window = DraggableWindow();
    HeadlessPointerPress(110, 60);
    HeadlessPointerMove(120, 60);
    HeadlessAt(100, [window] { InvalidateRect(window, nullptr, FALSE); });
    HeadlessAt(200, [] { HeadlessPointerRelease(125, 60); });
    HeadlessDispatchAll();
    std::vector<UINT> seen = MessagesTo("class");
    auto paint = std::find(seen.begin(), seen.end(), static_cast<UINT>(WM_PAINT));
    auto exit = std::find(seen.begin(), seen.end(), static_cast<UINT>(WM_EXITSIZEMOVE));
    ASSERT_NE(paint, seen.end());
    EXPECT_LT(paint, exit);  // inside the move, not after it
    EXPECT_EQ(HeadlessWindowPosition(window).x, 115);
}

TEST_F(InputTest, WindowDestroyedDuringItsMoveEndsTheMove) {
    HWND window = DraggableWindow();
    HeadlessPointerPress(110, 60);
    HeadlessPointerMove(120, 60);
    HeadlessAt(100, [window] { DestroyWindow(window); });
    HeadlessAt(200, [] { HeadlessPointerMove(150, 90); });
    HeadlessAt(300, [] { HeadlessPointerRelease(150, 90); });
    HeadlessDispatchAll();
    EXPECT_FALSE(IsWindow(window));
    // The move stopped at the destruction; the rest of the path was not waited for, and the
    // button stays down until its scripted release.
    EXPECT_EQ(HeadlessTime(), 100u);
    EXPECT_EQ(HeadlessPendingActions(), 2u);
    EXPECT_TRUE(HeadlessPointerButtonDown());
    EXPECT_EQ(WhoGot(WM_EXITSIZEMOVE).size(), 0u);
    Sleep(300);
    EXPECT_FALSE(HeadlessPointerButtonDown());
    EXPECT_EQ(HeadlessPointerPosition().x, 150);
}

TEST_F(InputTest, MoveLoopWithNothingLeftToComeLetsGoInsteadOfHanging) {
    HWND window = DraggableWindow();
    HeadlessPointerPress(110, 60);
    HeadlessPointerMove(112, 61);
    HeadlessDispatchAll();
    EXPECT_EQ(HeadlessWindowPosition(window).x, 102);
    EXPECT_EQ(HeadlessWindowPosition(window).y, 51);
    EXPECT_FALSE(HeadlessPointerButtonDown());
}

TEST_F(InputTest, CaptionPressAfterTheButtonIsUpDoesNotMove) {
    HWND window = DraggableWindow();
    SendMessageA(window, WM_NCLBUTTONDOWN, HTCAPTION, 0);
    EXPECT_EQ(HeadlessMoveLoopCount(), 0);
    // Other hit codes get no move either.
    HeadlessPointerPress(110, 60);
    SendMessageA(window, WM_NCLBUTTONDOWN, HTCLIENT, 0);
    EXPECT_EQ(HeadlessMoveLoopCount(), 0);
}

TEST_F(InputTest, ClickOnAPlainWindowQueuesPressAndReleaseInOrder) {
    HWND window = ShownWindow(100, 50, 40, 30);
    HeadlessClick(139, 79);  // the last pixel inside
    std::vector<UINT> order;
    MSG message;
    while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
        order.push_back(message.message);
        EXPECT_EQ(message.hwnd, window);
        EXPECT_EQ(GET_X_LPARAM(message.lParam), 39);
        EXPECT_EQ(GET_Y_LPARAM(message.lParam), 29);
        DispatchMessageA(&message);
    }
    EXPECT_EQ(order, (std::vector<UINT>{WM_LBUTTONDOWN, WM_LBUTTONUP}));
    HeadlessClick(140, 80);  // outside: the desktop
    EXPECT_EQ(HeadlessDispatchAll(), 0);
}

TEST_F(InputTest, PressesPassThroughWhereTheOutlineHasNoPixels) {
    RegisterTestClass("test");
    HWND below = Create("test", 0, 0, 100, 100);
    HWND shaped = Create("test", 0, 0, 100, 100);
    ShowWindow(below, SW_SHOW);
    ShowWindow(shaped, SW_SHOW);
    ASSERT_TRUE(SetWindowRgn(shaped, RegionOf({{10, 10, 20, 20}}), TRUE));
    HeadlessDispatchAll();
    Log().clear();
    HeadlessClick(15, 15);
    HeadlessDispatchAll();
    ASSERT_FALSE(Log().empty());
    EXPECT_EQ(Log().front().window, shaped);
    Log().clear();

    // A press beside the outline goes to the window below, which becomes active first.
    HeadlessClick(20, 15);
    HeadlessDispatchAll();
    ASSERT_GE(Log().size(), 3u);
    EXPECT_EQ(Log()[0].window, shaped);
    EXPECT_EQ(Log()[0].message, static_cast<UINT>(WM_ACTIVATE));
    EXPECT_EQ(Log()[1].window, below);
    EXPECT_EQ(Log()[1].message, static_cast<UINT>(WM_ACTIVATE));
    EXPECT_EQ(LOWORD(Log()[1].wParam), WA_CLICKACTIVE);
    EXPECT_EQ(Log()[2].window, below);
    EXPECT_EQ(Log()[2].message, static_cast<UINT>(WM_LBUTTONDOWN));
    EXPECT_FALSE(HeadlessWindowPointVisible(shaped, 20, 15));
    EXPECT_TRUE(HeadlessWindowPointVisible(shaped, 19, 19));

    // A hidden window takes no presses.
    ShowWindow(below, SW_HIDE);
    Log().clear();
    HeadlessClick(50, 50);
    EXPECT_EQ(HeadlessDispatchAll(), 0);
}

TEST_F(InputTest, PointerMovesSetTheClassCursorAndCoalesce) {
    HWND window = ShownWindow(100, 50, 40, 30);
    HCURSOR hand = LoadCursorA(nullptr, IDC_HAND);
    ASSERT_NE(hand, nullptr);
    EXPECT_EQ(HeadlessCursorId(hand), 32649);
    SetCursor(hand);
    EXPECT_EQ(HeadlessCurrentCursor(), hand);
    HeadlessPointerMove(105, 55);
    // The window system asked the window, whose default answer is the class's arrow.
    EXPECT_EQ(HeadlessCursorId(HeadlessCurrentCursor()), 32512);
    EXPECT_EQ(SetCursor(hand), LoadCursorA(nullptr, IDC_ARROW));
    HeadlessPointerMove(106, 56);
    HeadlessPointerMove(107, 57);
    EXPECT_EQ(HeadlessQueuedMessages(), 1u);
    MSG message;
    ASSERT_TRUE(PeekMessageA(&message, window, 0, 0, PM_REMOVE));
    EXPECT_EQ(message.message, static_cast<UINT>(WM_MOUSEMOVE));
    EXPECT_EQ(GET_X_LPARAM(message.lParam), 7);
    EXPECT_EQ(GET_Y_LPARAM(message.lParam), 7);
    // Moves over the desktop reach nobody and leave the shape alone.
    SetCursor(hand);
    HeadlessPointerMove(500, 500);
    EXPECT_EQ(HeadlessCurrentCursor(), hand);
    EXPECT_EQ(HeadlessQueuedMessages(), 0u);
    EXPECT_EQ(LoadCursorA(GetModuleHandleA(nullptr), IDC_HAND), nullptr);
}

TEST_F(InputTest, ScreenAndClientCoordinatesConvertBothWays) {
    HWND window = ShownWindow(-20, 188, 40, 30);
    POINT p = {0, 0};
    ASSERT_TRUE(ScreenToClient(window, &p));
    EXPECT_EQ(p.x, 20);
    EXPECT_EQ(p.y, -188);
    ASSERT_TRUE(ClientToScreen(window, &p));
    EXPECT_EQ(p.x, 0);
    EXPECT_EQ(p.y, 0);
    DestroyWindow(window);
    EXPECT_FALSE(ScreenToClient(window, &p));
}

TEST_F(InputTest, WindowOwnsItsRegionDeletingTheReplacedOneAndTheLastOnDestruction) {
    RegisterTestClass("test");
    HWND window = Create("test", 0, 0, 50, 50);
    int base = HeadlessLiveGdiObjects();
    HRGN first = RegionOf({{0, 0, 10, 10}, {10, 5, 30, 20}});
    HRGN second = RegionOf({{1, 1, 2, 2}});
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(HeadlessLiveGdiObjects(), base + 2);

    ASSERT_TRUE(SetWindowRgn(window, first, TRUE));
    EXPECT_FALSE(DeleteObject(first));  // the window's now
    std::vector<RECT> outline = HeadlessWindowRegion(window);
    ASSERT_EQ(outline.size(), 2u);
    EXPECT_EQ(outline[1].left, 10);
    EXPECT_EQ(outline[1].bottom, 20);

    ASSERT_TRUE(SetWindowRgn(window, second, TRUE));
    EXPECT_EQ(HeadlessLiveGdiObjects(), base + 1);  // first was deleted
    EXPECT_FALSE(DeleteObject(first));

    // Removing the shape deletes the region too; the window is then all visible.
    ASSERT_TRUE(SetWindowRgn(window, nullptr, TRUE));
    EXPECT_FALSE(HeadlessWindowHasRegion(window));
    EXPECT_TRUE(HeadlessWindowPointVisible(window, 40, 40));
    EXPECT_EQ(HeadlessLiveGdiObjects(), base);

    HRGN third = RegionOf({{0, 0, 5, 5}});
    ASSERT_TRUE(SetWindowRgn(window, third, FALSE));
    EXPECT_EQ(HeadlessLiveGdiObjects(), base + 1);
    DestroyWindow(window);
    EXPECT_EQ(HeadlessLiveGdiObjects(), base);
}

TEST_F(InputTest, RegionCannotBeGivenToASecondWindowAndFailedCallsKeepOwnership) {
    RegisterTestClass("test");
    HWND a = Create("test", 0, 0, 50, 50);
    HWND b = Create("test", 0, 0, 50, 50);
    HRGN region = RegionOf({{0, 0, 5, 5}});
    HeadlessFail("SetWindowRgn", true);
    EXPECT_FALSE(SetWindowRgn(a, region, TRUE));
    HeadlessFail("SetWindowRgn", false);
    EXPECT_FALSE(HeadlessWindowHasRegion(a));
    ASSERT_TRUE(SetWindowRgn(a, region, TRUE));
    EXPECT_FALSE(SetWindowRgn(b, region, TRUE));
    EXPECT_FALSE(HeadlessWindowHasRegion(b));
    EXPECT_TRUE(HeadlessWindowHasRegion(a));
    EXPECT_FALSE(SetWindowRgn(nullptr, nullptr, TRUE));
}

TEST_F(InputTest, RegionsAreBuiltFromRegionDataAndRefuseBadBlocks) {
    std::vector<unsigned char> good = MakeRegionData({{0, 0, 440, 1}, {3, 1, 5, 2}});
    auto make = [](const std::vector<unsigned char>& data, DWORD size) {
        return ExtCreateRegion(nullptr, size, reinterpret_cast<const RGNDATA*>(data.data()));
    };
    HRGN region = make(good, static_cast<DWORD>(good.size()));
    ASSERT_NE(region, nullptr);
    EXPECT_TRUE(DeleteObject(region));

    std::vector<unsigned char> wrongType = good;
    Put32(wrongType, 4, 2);
    std::vector<unsigned char> tooMany = good;
    Put32(tooMany, 8, 3);
    std::vector<unsigned char> huge = good;
    Put32(huge, 8, 0xFFFFFFFFu);
    EXPECT_EQ(make(wrongType, static_cast<DWORD>(good.size())), nullptr);
    EXPECT_EQ(make(tooMany, static_cast<DWORD>(good.size())), nullptr);
    EXPECT_EQ(make(huge, static_cast<DWORD>(good.size())), nullptr);
    EXPECT_EQ(make(good, 31), nullptr);
    EXPECT_EQ(make(good, static_cast<DWORD>(good.size() - 1)), nullptr);  // the last rectangle cut
    EXPECT_EQ(ExtCreateRegion(nullptr, 64, nullptr), nullptr);
    XFORM transform = {1, 0, 0, 1, 0, 0};
    EXPECT_EQ(
        ExtCreateRegion(&transform, static_cast<DWORD>(good.size()), reinterpret_cast<const RGNDATA*>(good.data())),
        nullptr);
}

}  // namespace
