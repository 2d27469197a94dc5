// Shared pieces of the stand-in's tests: a fresh headless system per test, a message log that
// window procedures write to, and builders for the BMP and region data the system reads.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/win32/headless.h"
#include "platform/win32api.h"

namespace platformtest {

struct Logged {
    std::string who;
    HWND window;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
};

inline std::vector<Logged>& Log() {
    static std::vector<Logged> log;
    return log;
}

// The messages of the log with the given number, in order, as "who" names.
inline std::vector<std::string> WhoGot(UINT message) {
    std::vector<std::string> result;
    for (const Logged& entry : Log()) {
        if (entry.message == message) result.push_back(entry.who);
    }
    return result;
}

inline std::vector<UINT> MessagesTo(const std::string& who) {
    std::vector<UINT> result;
    for (const Logged& entry : Log()) {
        if (entry.who == who) result.push_back(entry.message);
    }
    return result;
}

// A class procedure that logs and hands everything to the default procedure.
inline LRESULT CALLBACK LoggingProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    Log().push_back({"class", window, message, wParam, lParam});
    return DefWindowProcA(window, message, wParam, lParam);
}

class HeadlessTest : public ::testing::Test {
protected:
    void SetUp() override {
        HeadlessReset();
        Log().clear();
    }
    void TearDown() override {
        HeadlessReset();
        Win32SetEmbeddedResources(nullptr, 0);
    }

    // Registers a class (once per test) with the logging procedure and the given background.
    void RegisterTestClass(const char* name, WNDPROC procedure = LoggingProc, int brush = BLACK_BRUSH) {
        WNDCLASSA windowClass = {};
        windowClass.lpfnWndProc = procedure;
        windowClass.hInstance = GetModuleHandleA(nullptr);
        windowClass.hCursor = LoadCursorA(nullptr, IDC_ARROW);
        windowClass.hbrBackground = brush < 0 ? nullptr : (HBRUSH)GetStockObject(brush);
        windowClass.lpszClassName = name;
        ASSERT_NE(RegisterClassA(&windowClass), 0);
    }

    HWND Create(const char* className, int x, int y, int width, int height, DWORD style = WS_POPUP) {
        return CreateWindowExA(0, className, "title", style, x, y, width, height, nullptr, nullptr,
                               GetModuleHandleA(nullptr), nullptr);
    }

    // A visible, active popup of the class "test" with the logging procedure.
    HWND ShownWindow(int x = 100, int y = 50, int width = 40, int height = 30) {
        RegisterTestClass("test");
        HWND window = Create("test", x, y, width, height);
        EXPECT_NE(window, nullptr);
        ShowWindow(window, SW_SHOW);
        HeadlessDispatchAll();
        Log().clear();
        return window;
    }
};

inline void Put16(std::vector<unsigned char>& b, size_t at, unsigned v) {
    b[at] = static_cast<unsigned char>(v);
    b[at + 1] = static_cast<unsigned char>(v >> 8);
}

inline void Put32(std::vector<unsigned char>& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<unsigned char>(v >> (8 * i));
}

// A whole BMP file (file header included), 24 bits per pixel or 8 with a palette of the colours
// the picture uses; pixel(x, y) gives 0xRRGGBB with y counted from the top.
inline std::vector<unsigned char> MakeBmp(int width, int height, int bitsPerPixel, bool topDown,
                                          const std::function<uint32_t(int, int)>& pixel) {
    std::vector<uint32_t> palette;
    std::map<uint32_t, unsigned> index;
    if (bitsPerPixel == 8) {
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                uint32_t c = pixel(x, y);
                if (!index.count(c)) {
                    index[c] = static_cast<unsigned>(palette.size());
                    palette.push_back(c);
                }
            }
        }
    }
    size_t rowBytes = (static_cast<size_t>(width) * bitsPerPixel + 31) / 32 * 4;
    size_t pixelOffset = 14 + 40 + palette.size() * 4;
    std::vector<unsigned char> b(pixelOffset + rowBytes * height, 0);
    b[0] = 'B';
    b[1] = 'M';
    Put32(b, 2, static_cast<uint32_t>(b.size()));
    Put32(b, 10, static_cast<uint32_t>(pixelOffset));
    Put32(b, 14, 40);
    Put32(b, 18, static_cast<uint32_t>(width));
    Put32(b, 22, static_cast<uint32_t>(topDown ? -height : height));
    Put16(b, 26, 1);
    Put16(b, 28, static_cast<unsigned>(bitsPerPixel));
    Put32(b, 46, static_cast<uint32_t>(palette.size()));
    for (size_t i = 0; i < palette.size(); ++i) {
        b[54 + i * 4] = static_cast<unsigned char>(palette[i]);
        b[54 + i * 4 + 1] = static_cast<unsigned char>(palette[i] >> 8);
        b[54 + i * 4 + 2] = static_cast<unsigned char>(palette[i] >> 16);
    }
    for (int y = 0; y < height; ++y) {
        size_t row = pixelOffset + rowBytes * static_cast<size_t>(topDown ? y : height - 1 - y);
        for (int x = 0; x < width; ++x) {
            uint32_t c = pixel(x, y);
            if (bitsPerPixel == 8) {
                b[row + x] = static_cast<unsigned char>(index[c]);
            } else {
                b[row + x * 3] = static_cast<unsigned char>(c);
                b[row + x * 3 + 1] = static_cast<unsigned char>(c >> 8);
                b[row + x * 3 + 2] = static_cast<unsigned char>(c >> 16);
            }
        }
    }
    return b;
}

// An RGNDATA block of rectangles, as region resources hold it.
inline std::vector<unsigned char> MakeRegionData(const std::vector<RECT>& rects) {
    std::vector<unsigned char> b(32 + rects.size() * 16, 0);
    RECT bound = rects.empty() ? RECT{0, 0, 0, 0} : rects[0];
    for (const RECT& r : rects) {
        bound.left = std::min(bound.left, r.left);
        bound.top = std::min(bound.top, r.top);
        bound.right = std::max(bound.right, r.right);
        bound.bottom = std::max(bound.bottom, r.bottom);
    }
    Put32(b, 0, 32);
    Put32(b, 4, RDH_RECTANGLES);
    Put32(b, 8, static_cast<uint32_t>(rects.size()));
    Put32(b, 12, static_cast<uint32_t>(rects.size() * 16));
    std::memcpy(&b[16], &bound, 16);
    for (size_t i = 0; i < rects.size(); ++i) std::memcpy(&b[32 + i * 16], &rects[i], 16);
    return b;
}

inline HRGN RegionOf(const std::vector<RECT>& rects) {
    std::vector<unsigned char> data = MakeRegionData(rects);
    return ExtCreateRegion(nullptr, static_cast<DWORD>(data.size()), reinterpret_cast<const RGNDATA*>(data.data()));
}

}  // namespace platformtest
