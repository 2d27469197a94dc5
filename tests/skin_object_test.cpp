// The skin object over the headless window system: loading, attaching, detaching, painting,
// the drag by any point of the face, and what it releases.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/fixtures/app/program.h"

namespace {

using namespace fixture;

std::vector<UINT> seenByPrevious;

LRESULT CALLBACK RecordingProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    seenByPrevious.push_back(message);
    return DefWindowProcA(window, message, wParam, lParam);
}

class SkinObjectTest : public ::testing::Test {
protected:
    void SetUp() override {
        ResetProgramState();
        resources.Install();
        seenByPrevious.clear();
        baseline = HeadlessLiveGdiObjects();
    }
    void TearDown() override { ResetProgramState(); }

    HWND PlainWindow() {
        WNDCLASSA wc = {};
        wc.lpfnWndProc = RecordingProc;
        wc.hInstance = GetModuleHandleA(nullptr);
        wc.lpszClassName = "plain";
        RegisterClassA(&wc);
        HWND w = CreateWindowExA(0, "plain", "plain", WS_POPUP, 10, 20, 442, 392, nullptr, nullptr,
                                 GetModuleHandleA(nullptr), nullptr);
        ShowWindow(w, SW_SHOW);
        return w;
    }

    Resources resources;
    int baseline = 0;
};

TEST_F(SkinObjectTest, LoadsTheFaceAndItsSize) {
    SkinObject skin(103, 102);
    EXPECT_EQ(skin.Width(), 442);
    EXPECT_EQ(skin.Height(), 392);
    EXPECT_FALSE(skin.IsAttached());
    int w = 0, h = 0;
    std::vector<uint32_t> pixels = HeadlessSurfacePixels(skin.Surface(), &w, &h);
    ASSERT_EQ(w, 442);
    ASSERT_EQ(h, 392);
    EXPECT_EQ(pixels[0], ArtworkColour(0, 0));
    EXPECT_EQ(pixels[391 * 442 + 441], ArtworkColour(441, 391));
    EXPECT_EQ(pixels[100 * 442 + 200], ArtworkColour(200, 100));
}

TEST_F(SkinObjectTest, EachFailingStepThrowsTheSkinErrorAndLeaksNothing) {
    const char* const steps[] = {"LoadBitmapA", "FindResourceA", "LoadResource", "ExtCreateRegion",
                                 "CreateCompatibleDC"};
    for (const char* step : steps) {
        HeadlessFail(step, true);
        std::string what;
        try {
            SkinObject skin(103, 102);
            ADD_FAILURE() << step << ": no error";
        } catch (const char* text) {
            what = text;
        }
        HeadlessFail(step, false);
        EXPECT_EQ(what, "Unable to retrieve the skin.") << step;
        EXPECT_EQ(HeadlessLiveGdiObjects(), baseline) << step;
    }
    // Missing resources fail the same way.
    Win32SetEmbeddedResources(nullptr, 0);
    EXPECT_THROW(SkinObject(regionId, artworkId), const char*);
}

TEST_F(SkinObjectTest, NeverAttachedObjectRequestsNothingAndDeletesItsRegion) {
    {
        SkinObject skin(103, 102);
        EXPECT_GT(HeadlessLiveGdiObjects(), baseline);
        EXPECT_FALSE(skin.Invalidate());
        EXPECT_TRUE(skin.Detach());
        EXPECT_TRUE(skin.Detach());
    }
    EXPECT_EQ(HeadlessLiveGdiObjects(), baseline);
}

TEST_F(SkinObjectTest, AttachShapesSubclassesAndRecordsItself) {
    HWND w = PlainWindow();
    SkinObject skin(103, 102);
    ASSERT_TRUE(skin.Attach(w));
    EXPECT_TRUE(skin.IsAttached());
    EXPECT_EQ(GetPropA(w, "skin"), (HANDLE)&skin);
    ASSERT_TRUE(HeadlessWindowHasRegion(w));
    EXPECT_TRUE(HeadlessWindowPointVisible(w, 439, 100));
    EXPECT_FALSE(HeadlessWindowPointVisible(w, 440, 100));
    EXPECT_EQ(GetWindowLongA(w, GWL_WNDPROC), reinterpret_cast<LONG_PTR>(SkinWindowProc));

    // Painting copies the whole face; the previous procedure still sees the message.
    HeadlessDispatchAll();
    EXPECT_EQ(HeadlessWindowPixel(w, 0, 0), ArtworkColour(0, 0));
    EXPECT_EQ(HeadlessWindowPixel(w, 300, 200), ArtworkColour(300, 200));
    EXPECT_NE(std::find(seenByPrevious.begin(), seenByPrevious.end(), UINT(WM_PAINT)), seenByPrevious.end());

    EXPECT_TRUE(skin.Invalidate());
    EXPECT_TRUE(skin.Detach());
    EXPECT_FALSE(skin.IsAttached());
    EXPECT_EQ(GetPropA(w, "skin"), nullptr);
    EXPECT_FALSE(HeadlessWindowHasRegion(w));
    EXPECT_EQ(GetWindowLongA(w, GWL_WNDPROC), reinterpret_cast<LONG_PTR>(RecordingProc));
    EXPECT_TRUE(skin.Detach());
    DestroyWindow(w);
}

TEST_F(SkinObjectTest, AttachWhileAttachedDetachesFirst) {
    HWND first = PlainWindow();
    HWND second = PlainWindow();
    SkinObject skin(103, 102);
    ASSERT_TRUE(skin.Attach(first));
    EXPECT_TRUE(skin.Attach(second));
    EXPECT_EQ(GetPropA(first, "skin"), nullptr);
    EXPECT_EQ(GetWindowLongA(first, GWL_WNDPROC), reinterpret_cast<LONG_PTR>(RecordingProc));
    EXPECT_EQ(GetPropA(second, "skin"), (HANDLE)&skin);
}

TEST_F(SkinObjectTest, FailedPropertyUndoesRegionAndSubclassing) {
    HWND w = PlainWindow();
    SkinObject skin(103, 102);
    HeadlessFail("SetPropA", true);
    EXPECT_FALSE(skin.Attach(w));
    HeadlessFail("SetPropA", false);
    EXPECT_FALSE(skin.IsAttached());
    EXPECT_FALSE(HeadlessWindowHasRegion(w));
    EXPECT_EQ(GetWindowLongA(w, GWL_WNDPROC), reinterpret_cast<LONG_PTR>(RecordingProc));
}

TEST_F(SkinObjectTest, FailedSubclassingLeavesItUnattached) {
    HWND w = PlainWindow();
    SkinObject skin(103, 102);
    HeadlessFail("SetWindowLongA", true);
    EXPECT_FALSE(skin.Attach(w));
    HeadlessFail("SetWindowLongA", false);
    EXPECT_FALSE(skin.IsAttached());
    EXPECT_TRUE(HeadlessWindowHasRegion(w));
    EXPECT_EQ(GetPropA(w, "skin"), (HANDLE)&skin);
}

TEST_F(SkinObjectTest, PressAnywhereDragsAndReachesThePreviousProcedureBeforeAndAfter) {
    HWND w = PlainWindow();
    SkinObject skin(103, 102);
    ASSERT_TRUE(skin.Attach(w));
    HeadlessDispatchAll();
    seenByPrevious.clear();
    HeadlessDrag({10 + 200, 20 + 300}, {{215, 325}, {260, 340}});
    HeadlessDispatchAll();
    EXPECT_EQ(HeadlessMoveLoopCount(), 1);
    POINT at = HeadlessWindowPosition(w);
    EXPECT_EQ(at.x, 10 + 50);
    EXPECT_EQ(at.y, 20 + 20);
    auto nc = std::find(seenByPrevious.begin(), seenByPrevious.end(), UINT(WM_NCLBUTTONDOWN));
    auto down = std::find(seenByPrevious.begin(), seenByPrevious.end(), UINT(WM_LBUTTONDOWN));
    ASSERT_NE(nc, seenByPrevious.end());
    ASSERT_NE(down, seenByPrevious.end());
    EXPECT_LT(nc, down);
}

TEST_F(SkinObjectTest, WindowWithoutThePropertyGoesToTheDefaultProcedure) {
    HWND w = PlainWindow();
    seenByPrevious.clear();
    SkinWindowProc(w, WM_USER + 1, 0, 0);
    SkinWindowProc(w, WM_KEYDOWN, VK_ESCAPE, 0);
    EXPECT_TRUE(seenByPrevious.empty());
    EXPECT_TRUE(IsWindow(w));
}

TEST_F(SkinObjectTest, DestroyedAfterItsWindowReleasesSurfaceAndBitmapButNotTheRegion) {
    HWND w = PlainWindow();
    SkinObject* skin = new SkinObject(regionId, artworkId);
    ASSERT_TRUE(skin->Attach(w));
    DestroyWindow(w);
    EXPECT_FALSE(skin->Detach());
    EXPECT_TRUE(skin->IsAttached());
    delete skin;
    EXPECT_EQ(HeadlessLiveGdiObjects(), baseline);
}

}  // namespace
