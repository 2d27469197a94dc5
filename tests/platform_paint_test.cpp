// Drawing in the stand-in: paint requests with and without background erase, what a second
// begin-paint finds, memory surfaces and the rectangle copy clipped to both surfaces, bitmaps
// loaded from embedded BMP files.
#include <functional>

#include "tests/platform_support.h"

namespace {

using namespace platformtest;

// A window procedure has no access to the fixture, so the surface to paint from is passed through
// this variable. A test has to set it before it dispatches the paint that should show it.
HDC paintSource = nullptr;

// Paints the window from paintSource, as the program's procedures do.
LRESULT CALLBACK CopyingProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    // Logged before it is handled, so a message sent from within BeginPaint, such as the
    // background erase, is listed after the WM_PAINT that caused it.
    Log().push_back({"class", window, message, wParam, lParam});
    if (message == WM_PAINT) {
        PAINTSTRUCT paint;
        HDC target = BeginPaint(window, &paint);
        // The size is larger than any window in these tests; clipping to the source, the window
        // and the area to be updated decides what is really copied.
        BitBlt(target, 0, 0, 1000, 1000, paintSource, 0, 0, SRCCOPY);
        EndPaint(window, &paint);
        return 0;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

// Holds the BMP files and the resource table that points into them, so that both stay alive while
// a test uses its surfaces. The helpers go through the real loading path: file, embedded resource,
// bitmap, memory surface.
class PaintTest : public HeadlessTest {
protected:
    // Cleared so that a following test cannot paint from a surface handle of this one.
    void TearDown() override {
        paintSource = nullptr;
        HeadlessTest::TearDown();
    }

    // A memory surface holding a bitmap of the given size whose pixels are all colour.
    HDC SolidSurface(int width, int height, uint32_t color) {
        bmps.push_back(MakeBmp(width, height, 24, false, [color](int, int) { return color; }));
        return SurfaceOfBmp(bmps.back());
    }

    // The numbers start at 500 and grow with the table, so a new file never hides an earlier one
    // made here. The table is registered again on each call because push_back may move it. The
    // file's bytes must stay in place; growing bmps is harmless, since moving a vector keeps its
    // buffer.
    HDC SurfaceOfBmp(std::vector<unsigned char>& file) {
        items.push_back(
            {nullptr, 2, 500u + static_cast<unsigned>(items.size()), file.data(), static_cast<unsigned>(file.size())});
        Win32SetEmbeddedResources(items.data(), static_cast<unsigned>(items.size()));
        HBITMAP bitmap = LoadBitmapA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(items.back().id));
        EXPECT_NE(bitmap, nullptr);
        HDC dc = CreateCompatibleDC(nullptr);
        SelectObject(dc, bitmap);
        return dc;
    }

    // Returns the pixels row by row from the top, so pixel (x, y) is at y * width + x. The width
    // is written only when a pointer is given.
    std::vector<uint32_t> Pixels(HDC dc, int* width = nullptr) {
        int w = 0, h = 0;
        std::vector<uint32_t> pixels = HeadlessSurfacePixels(dc, &w, &h);
        if (width) *width = w;
        return pixels;
    }

    // Must not be changed once a file is registered, apart from adding more: items holds raw
    // pointers to the bytes of these files.
    std::vector<std::vector<unsigned char>> bmps;
    std::vector<Win32EmbeddedResource> items;
};

TEST_F(PaintTest, RepaintWithEraseFillsTheBackgroundFirstAndWithoutEraseDoesNot) {
    RegisterTestClass("test", CopyingProc, BLACK_BRUSH);
    HWND window = Create("test", 0, 0, 8, 6);
    // The source covers only the left half, so the right half shows what erase left there.
    paintSource = SolidSurface(4, 6, 0x336699);
    ShowWindow(window, SW_SHOW);
    HeadlessDispatchAll();
    // Showing the window leads to one paint, which erases to black and then copies the source over
    // columns 0 to 3; pixel (7, 5) is left as the erase made it.
    EXPECT_EQ(HeadlessPaintCount(window), 1);
    EXPECT_EQ(HeadlessWindowPixel(window, 0, 0), 0x336699u);
    EXPECT_EQ(HeadlessWindowPixel(window, 7, 5), 0x000000u);

    // Paint white over everything, then ask for repaints: without erase the right half stays.
    HDC white = SolidSurface(8, 6, 0xFFFFFF);
    // Drawing through GetDC goes straight to the window without a paint message, so it does not
    // add to the paint count.
    HDC screen = GetDC(window);
    BitBlt(screen, 0, 0, 8, 6, white, 0, 0, SRCCOPY);
    ReleaseDC(window, screen);
    InvalidateRect(window, nullptr, FALSE);
    // Drops the erase of the first paint, so that the log speaks for the request made without
    // erase.
    Log().clear();
    HeadlessDispatchAll();
    EXPECT_TRUE(WhoGot(WM_ERASEBKGND).empty());
    EXPECT_EQ(HeadlessWindowPixel(window, 7, 5), 0xFFFFFFu);
    EXPECT_EQ(HeadlessWindowPixel(window, 0, 0), 0x336699u);

    // The log is not emptied again, as the check above has shown that it holds no erase; the
    // single one counted next belongs to this request.
    InvalidateRect(window, nullptr, TRUE);
    HeadlessDispatchAll();
    EXPECT_EQ(WhoGot(WM_ERASEBKGND).size(), 1u);
    EXPECT_EQ(HeadlessWindowPixel(window, 7, 5), 0x000000u);
    EXPECT_EQ(HeadlessWindowPixel(window, 0, 0), 0x336699u);
    // One paint for showing the window and one for each of the two requests.
    EXPECT_EQ(HeadlessPaintCount(window), 3);
}

TEST_F(PaintTest, ClassWithoutBrushErasesNothing) {
    // The -1 asks for a class without a background brush.
    RegisterTestClass("test", CopyingProc, -1);
    HWND window = Create("test", 0, 0, 8, 6);
    paintSource = SolidSurface(4, 6, 0x336699);
    ShowWindow(window, SW_SHOW);
    // The white is drawn after the window is shown but before its first paint is dispatched. That
    // paint covers columns 0 to 3 only, so (7, 5) would lose its white if anything were erased.
    HDC white = SolidSurface(8, 6, 0xFFFFFF);
    HDC screen = GetDC(window);
    BitBlt(screen, 0, 0, 8, 6, white, 0, 0, SRCCOPY);
    ReleaseDC(window, screen);
    HeadlessDispatchAll();
    EXPECT_EQ(HeadlessWindowPixel(window, 7, 5), 0xFFFFFFu);
}

TEST_F(PaintTest, SecondBeginPaintFindsNothingToUpdateAndDrawsNothing) {
    RegisterTestClass("test");
    HWND window = Create("test", 0, 0, 8, 6);
    ShowWindow(window, SW_SHOW);
    HDC red = SolidSurface(8, 6, 0xFF0000);

    PAINTSTRUCT first;
    HDC target = BeginPaint(window, &first);
    EXPECT_EQ(first.rcPaint.right, 8);
    EXPECT_EQ(first.rcPaint.bottom, 6);
    // The update area has been used up by the first BeginPaint; the next one comes with no new
    // request in between.
    EndPaint(window, &first);

    PAINTSTRUCT second;
    target = BeginPaint(window, &second);
    // The second call still returns a surface, but its update rectangle is empty and clips the
    // copy of red away entirely. It also does not count as a paint, so the count stays at 1.
    ASSERT_NE(target, nullptr);
    EXPECT_EQ(second.rcPaint.right - second.rcPaint.left, 0);
    BitBlt(target, 0, 0, 8, 6, red, 0, 0, SRCCOPY);
    EndPaint(window, &second);
    EXPECT_EQ(HeadlessWindowPixel(window, 3, 3), 0x000000u);
    EXPECT_EQ(HeadlessPaintCount(window), 1);

    // A partial request limits the copy to that part.
    RECT part = {2, 1, 4, 3};
    InvalidateRect(window, &part, FALSE);
    PAINTSTRUCT third;
    target = BeginPaint(window, &third);
    BitBlt(target, 0, 0, 8, 6, red, 0, 0, SRCCOPY);
    EndPaint(window, &third);
    // Right and bottom are exclusive: the part {2, 1, 4, 3} covers columns 2 and 3 and rows 1 and
    // 2. The first two pixels are its opposite corners, the other two lie one column beyond it on
    // either side.
    EXPECT_EQ(HeadlessWindowPixel(window, 2, 1), 0xFF0000u);
    EXPECT_EQ(HeadlessWindowPixel(window, 3, 2), 0xFF0000u);
    EXPECT_EQ(HeadlessWindowPixel(window, 4, 2), 0x000000u);
    EXPECT_EQ(HeadlessWindowPixel(window, 1, 1), 0x000000u);
}

TEST_F(PaintTest, PaintsWaitUntilNothingElseIsQueuedAndComeOncePerRequestBurst) {
    RegisterTestClass("test");
    HWND window = Create("test", 0, 0, 8, 6);
    ShowWindow(window, SW_SHOW);
    // The window already needs painting when this is posted, yet the posted message is delivered
    // first.
    PostMessageA(window, WM_USER, 0, 0);
    for (int i = 0; i < 5; ++i) InvalidateRect(window, nullptr, FALSE);
    Log().clear();
    // The count is the posted message plus one paint for all five requests. The erase is sent from
    // within the paint and is not counted.
    EXPECT_EQ(HeadlessDispatchAll(), 2);
    // The erase appears although the five requests pass FALSE: they do not cancel an erase that
    // was already pending before them.
    EXPECT_EQ(MessagesTo("class"), (std::vector<UINT>{WM_USER, WM_PAINT, WM_ERASEBKGND}));
}

TEST_F(PaintTest, CopyIsClippedToBothSurfacesOnEveryEdge) {
    struct Case {
        const char* what;
        int x, y, width, height, sourceX, sourceY;
        RECT expected;                   // destination pixels that receive the source, in destination coordinates
        int firstSourceX, firstSourceY;  // source pixel that lands on the expected rectangle's corner
    };
    // Destination 10 x 8, source 6 x 5 whose pixel (x, y) has the value x + 16 y + 1.
    const Case cases[] = {
        {"inside both", 2, 1, 3, 2, 1, 1, {2, 1, 5, 3}, 1, 1},
        {"past the destination's right and bottom", 8, 6, 5, 5, 0, 0, {8, 6, 10, 8}, 0, 0},
        {"before the destination's left and top", -2, -1, 4, 3, 0, 0, {0, 0, 2, 2}, 2, 1},
        {"past the source's right and bottom", 0, 0, 8, 8, 3, 2, {0, 0, 3, 3}, 3, 2},
        {"before the source's left and top", 4, 4, 4, 3, -2, -1, {6, 5, 8, 7}, 0, 0},
        {"wholly outside", 10, 0, 3, 3, 0, 0, {0, 0, 0, 0}, 0, 0},
        {"empty size", 0, 0, 0, 3, 0, 0, {0, 0, 0, 0}, 0, 0},
        {"negative size", 5, 5, -3, -3, 0, 0, {0, 0, 0, 0}, 0, 0},
        {"far past both ends of the int range",
         2147483600,
         -2147483600,
         2147483647,
         2147483647,
         0,
         0,
         {0, 0, 0, 0},
         0,
         0},
    };
    // With x below 16 each pixel has a value of its own, and none is 0, so a shifted copy and an
    // untouched destination pixel both show up.
    bmps.push_back(MakeBmp(6, 5, 24, false, [](int x, int y) { return static_cast<uint32_t>(x + 16 * y + 1); }));
    HDC source = SurfaceOfBmp(bmps.back());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh black surface for each case, so pixels from one copy cannot pass for those of
        // the next.
        HDC destination = SolidSurface(10, 8, 0);
        // Success is expected even when clipping leaves nothing, and for empty and negative sizes
        // too; those cases simply change no pixel.
        EXPECT_TRUE(BitBlt(destination, c.x, c.y, c.width, c.height, source, c.sourceX, c.sourceY, SRCCOPY));
        std::vector<uint32_t> pixels = Pixels(destination);
        for (int y = 0; y < 8; ++y) {
            for (int x = 0; x < 10; ++x) {
                bool inside =
                    x >= c.expected.left && x < c.expected.right && y >= c.expected.top && y < c.expected.bottom;
                // With the copy before the destination's left and top, destination (0, 0) must
                // hold source (2, 1), which is 2 + 16 * 1 + 1 = 19.
                uint32_t want = inside ? static_cast<uint32_t>((c.firstSourceX + x - c.expected.left) +
                                                               16 * (c.firstSourceY + y - c.expected.top) + 1)
                                       : 0u;
                ASSERT_EQ(pixels[static_cast<size_t>(y) * 10 + x], want) << "at " << x << "," << y;
            }
        }
    }
}

TEST_F(PaintTest, OverlappingCopyWithinOneSurfaceKeepsTheSourceRows) {
    bmps.push_back(MakeBmp(3, 6, 24, false, [](int, int y) { return static_cast<uint32_t>(y + 1); }));
    HDC dc = SurfaceOfBmp(bmps.back());
    // Rows 0 to 3 go to rows 2 to 5 of the same surface. Copying row by row from the top would
    // read rows 2 and 3 after they had been overwritten and end in 1, 2, 1, 2, 1, 2, so the source
    // has to be read as it was before the call.
    EXPECT_TRUE(BitBlt(dc, 0, 2, 3, 4, dc, 0, 0, SRCCOPY));
    std::vector<uint32_t> pixels = Pixels(dc);
    const uint32_t rows[] = {1, 2, 1, 2, 3, 4};
    for (int y = 0; y < 6; ++y) EXPECT_EQ(pixels[static_cast<size_t>(y) * 3], rows[y]) << y;
}

// Copies between memory surfaces may wait in a batch, and a batch that redraws the frame already
// there may be left out; either way every look at the pixels finds every copy made, in order.
TEST_F(PaintTest, RedrawnFramesShowEveryCopyWhateverHappensBetweenThem) {
    struct Case {
        const char* what;
        std::function<void(HDC back, HDC font, HDC other)> between;  // after the first frame
        std::vector<uint32_t> second;                                // the back surface after the second
    };
    // The expected row is the artwork 1, 2, 3, 4 with column 1 covered by the font's first pixel.
    // That pixel is 10 at first; replacing it by 77 must show in the next frame, even though the
    // frame makes the same calls as before.
    const Case cases[] = {
        {"nothing", [](HDC, HDC, HDC) {}, {1, 10, 3, 4}},
        // Written over within itself, which no batch holds: the second frame restores it.
        {"the frame drawn over",
         [](HDC back, HDC, HDC) { BitBlt(back, 0, 0, 2, 1, back, 2, 0, SRCCOPY); },
         {1, 10, 3, 4}},
        {"the glyph changed",
         [](HDC, HDC font, HDC other) { BitBlt(font, 0, 0, 1, 1, other, 0, 0, SRCCOPY); },
         {1, 77, 3, 4}},
        {"a look in between", [](HDC back, HDC, HDC) { HeadlessSurfacePixels(back, nullptr, nullptr); }, {1, 10, 3, 4}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        bmps.push_back(MakeBmp(4, 1, 24, false, [](int x, int) { return static_cast<uint32_t>(x + 1); }));
        HDC pristine = SurfaceOfBmp(bmps.back());
        bmps.push_back(MakeBmp(4, 1, 24, false, [](int x, int) { return static_cast<uint32_t>(x + 10); }));
        HDC font = SurfaceOfBmp(bmps.back());
        HDC other = SolidSurface(1, 1, 77);
        HDC back = SolidSurface(4, 1, 0);
        // The program's pass: the artwork restored, a glyph over it, a sleep.
        auto frame = [&] {
            // The order matters: the artwork covers the whole row, so the glyph has to follow it
            // to be seen.
            BitBlt(back, 0, 0, 4, 1, pristine, 0, 0, SRCCOPY);
            BitBlt(back, 1, 0, 1, 1, font, 0, 0, SRCCOPY);
            Sleep(10);
        };
        frame();
        EXPECT_EQ(Pixels(back), (std::vector<uint32_t>{1, 10, 3, 4}));
        // This repeat is not looked at before the change runs, so the change may meet copies that
        // are still waiting. Its effect is checked after the third frame and again after the
        // fourth, which is once more a plain repeat.
        frame();
        c.between(back, font, other);
        frame();
        EXPECT_EQ(Pixels(back), c.second);
        frame();
        EXPECT_EQ(Pixels(back), c.second);
    }
}

TEST_F(PaintTest, APaintFromASurfaceShowsTheCopiesJustMadeIntoIt) {
    HDC artwork = SolidSurface(40, 30, 0x123456);
    HDC back = SolidSurface(40, 30, 0);
    RegisterTestClass("test", CopyingProc);
    HWND window = Create("test", 0, 0, 40, 30);
    ShowWindow(window, SW_SHOW);
    paintSource = back;
    // The first paint shows the surface while it is still black, so the colour checked at the end
    // can only come from the second paint.
    HeadlessDispatchAll();
    // No pixel of the surface is read between this copy and the paint; the paint itself has to
    // bring the copy into effect.
    BitBlt(back, 0, 0, 40, 30, artwork, 0, 0, SRCCOPY);
    InvalidateRect(window, nullptr, FALSE);
    HeadlessDispatchAll();
    EXPECT_EQ(HeadlessWindowPixel(window, 39, 29), 0x123456u);
}

TEST_F(PaintTest, CopyRefusesOtherOperationsAndUnknownSurfaces) {
    HDC a = SolidSurface(2, 2, 0x111111);
    HDC b = SolidSurface(2, 2, 0x222222);
    const DWORD patternCopy = 0x00F00021;
    EXPECT_FALSE(BitBlt(a, 0, 0, 2, 2, b, 0, 0, patternCopy));
    EXPECT_FALSE(BitBlt(a, 0, 0, 2, 2, nullptr, 0, 0, SRCCOPY));
    EXPECT_FALSE(BitBlt(reinterpret_cast<HDC>(static_cast<uintptr_t>(0x1234)), 0, 0, 2, 2, b, 0, 0, SRCCOPY));
    // The first two refused calls aimed at this surface, and it must still have its own colour.
    EXPECT_EQ(Pixels(a)[0], 0x111111u);
}

TEST_F(PaintTest, BitmapsDecodeFromTwentyFourAndEightBitFilesEitherWayUp) {
    auto picture = [](int x, int y) {
        // Red grows with x, green with y, and blue cycles through 0, 70 and 140, so swapped
        // channels, rows or columns are noticed. Pixel (2, 1) is 80, 50, 0, or 0x503200. Even the
        // widest case stays at 240 at most, within one byte.
        return static_cast<uint32_t>((x * 40) << 16 | (y * 50) << 8 | (x + y) % 3 * 70);
    };
    struct Case {
        int bits;
        bool topDown;
        int width;
    };
    // Widths that need row padding in both formats.
    const Case cases[] = {{24, false, 5}, {24, true, 5}, {8, false, 7}, {8, true, 3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.bits << " bits, top-down " << c.topDown);
        bmps.push_back(MakeBmp(c.width, 4, c.bits, c.topDown, picture));
        HDC dc = SurfaceOfBmp(bmps.back());
        int width = 0;
        std::vector<uint32_t> pixels = Pixels(dc, &width);
        ASSERT_EQ(width, c.width);
        ASSERT_EQ(pixels.size(), static_cast<size_t>(c.width) * 4);
        for (int y = 0; y < 4; ++y) {
            // The same formula holds for both directions, so row 0 is the top of the picture
            // however the file stores it.
            for (int x = 0; x < c.width; ++x) EXPECT_EQ(pixels[static_cast<size_t>(y) * c.width + x], picture(x, y));
        }
    }
}

TEST_F(PaintTest, GetObjectDescribesTheBitmapSize) {
    bmps.push_back(MakeBmp(442, 392, 24, false, [](int, int) { return 0u; }));
    // Loaded by hand instead of through SurfaceOfBmp, because the test needs the bitmap's own
    // handle, and a bitmap selected into a surface could not be deleted below.
    items.push_back({nullptr, 2, 102, bmps.back().data(), static_cast<unsigned>(bmps.back().size())});
    Win32SetEmbeddedResources(items.data(), static_cast<unsigned>(items.size()));
    HBITMAP bitmap = LoadBitmapA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(102));
    ASSERT_NE(bitmap, nullptr);
    BITMAP description = {};
    EXPECT_EQ(GetObjectA(bitmap, sizeof description, &description), static_cast<int>(sizeof description));
    EXPECT_EQ(description.bmWidth, 442);
    EXPECT_EQ(description.bmHeight, 392);
    // The result is the number of bytes written, so 0 stands for failure: here a buffer too small
    // for the structure, then a null handle, and at the end a handle already deleted.
    EXPECT_EQ(GetObjectA(bitmap, 4, &description), 0);
    EXPECT_EQ(GetObjectA(nullptr, sizeof description, &description), 0);
    EXPECT_TRUE(DeleteObject(bitmap));
    EXPECT_EQ(GetObjectA(bitmap, sizeof description, &description), 0);
}

TEST_F(PaintTest, DamagedOrMissingBitmapsLoadAsNull) {
    std::vector<unsigned char> good = MakeBmp(4, 4, 8, false, [](int x, int) { return x ? 0xFFFFFFu : 0u; });
    auto damaged = [&](const std::function<void(std::vector<unsigned char>&)>& change) {
        std::vector<unsigned char> copy = good;
        change(copy);
        return copy;
    };
    // Each entry spoils one thing in a copy of the good file. The offsets are those of the BMP
    // headers: 10 is where the pixels start, 14 the size of the info header, 18 the width, 28 the
    // bits per pixel, 30 the compression and 46 the number of palette colours.
    std::vector<std::vector<unsigned char>> files = {
        damaged([](auto& b) { b.resize(b.size() - 1); }),     // pixel rows cut short
        damaged([](auto& b) { b.resize(30); }),               // header cut short
        damaged([](auto& b) { Put32(b, 18, 0); }),            // no width
        damaged([](auto& b) { Put32(b, 18, 0x7FFFFFFF); }),   // absurd width
        damaged([](auto& b) { Put32(b, 30, 1); }),            // compressed
        damaged([](auto& b) { Put16(b, 28, 7); }),            // odd depth
        damaged([](auto& b) { Put32(b, 46, 300); }),          // palette larger than 8 bits allow
        damaged([](auto& b) { Put32(b, 10, 0xFFFFFFF0u); }),  // pixels beyond the file
        damaged([](auto& b) { Put32(b, 14, 0xFFFFFFF0u); }),  // header larger than the file
    };
    // Done after the list is complete, since the table keeps pointers into the files.
    for (size_t i = 0; i < files.size(); ++i) {
        items.push_back(
            {nullptr, 2, 600u + static_cast<unsigned>(i), files[i].data(), static_cast<unsigned>(files[i].size())});
    }
    items.push_back({nullptr, 2, 700, good.data(), static_cast<unsigned>(good.size())});
    Win32SetEmbeddedResources(items.data(), static_cast<unsigned>(items.size()));
    HINSTANCE module = GetModuleHandleA(nullptr);
    for (size_t i = 0; i < files.size(); ++i) {
        EXPECT_EQ(LoadBitmapA(module, MAKEINTRESOURCEA(600 + i)), nullptr) << "file " << i;
    }
    // The undamaged file loads from the same table, so the nulls above come from the damage and
    // not from the registration.
    EXPECT_NE(LoadBitmapA(module, MAKEINTRESOURCEA(700)), nullptr);
    EXPECT_EQ(LoadBitmapA(module, MAKEINTRESOURCEA(701)), nullptr);
    // LoadBitmapA needs the module handle; with null the same number is not found, unlike
    // FindResourceA, which accepts null for the program itself.
    EXPECT_EQ(LoadBitmapA(nullptr, MAKEINTRESOURCEA(700)), nullptr);
    HeadlessFail("LoadBitmapA", true);
    EXPECT_EQ(LoadBitmapA(module, MAKEINTRESOURCEA(700)), nullptr);
}

TEST_F(PaintTest, SelectingReturnsWhatWasSelectedAndABitmapLivesInOneSurfaceAtATime) {
    // The count at the start is the reference, so the test does not depend on objects that exist
    // already.
    int before = HeadlessLiveGdiObjects();
    bmps.push_back(MakeBmp(2, 2, 24, false, [](int, int) { return 0x445566u; }));
    items.push_back({nullptr, 2, 800, bmps.back().data(), static_cast<unsigned>(bmps.back().size())});
    Win32SetEmbeddedResources(items.data(), static_cast<unsigned>(items.size()));
    HBITMAP bitmap = LoadBitmapA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(800));
    HDC a = CreateCompatibleDC(nullptr);
    HDC b = CreateCompatibleDC(nullptr);
    // A new memory surface already has something selected. It has to be kept and selected again,
    // as that is how the bitmap is released for deletion.
    HGDIOBJ initial = SelectObject(a, bitmap);
    ASSERT_NE(initial, nullptr);
    EXPECT_EQ(SelectObject(b, bitmap), nullptr);  // already in a
    EXPECT_FALSE(DeleteObject(bitmap));           // still selected
    EXPECT_EQ(SelectObject(a, initial), bitmap);
    EXPECT_TRUE(DeleteObject(bitmap));
    EXPECT_TRUE(DeleteDC(a));
    EXPECT_TRUE(DeleteDC(b));
    EXPECT_FALSE(DeleteDC(a));
    // Deleting the bitmap and both surfaces brings the count back, so what the surfaces held at
    // first leaves nothing behind either.
    EXPECT_EQ(HeadlessLiveGdiObjects(), before);
}

}  // namespace
