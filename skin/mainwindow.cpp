#include "skin/mainwindow.h"

#include <cstdio>

#include "resources/ids.h"
#include "skin/skin.h"

namespace {

const size_t captionSize = 1000;

}  // namespace

bool windowInactive = false;
const char* captionTuneTitle = nullptr;
bool clickedThisPass = false;
HWND mainWindow = nullptr;
extern const char* const programTitle = "- zumbalo -";

ScreenOrigin CenteredOrigin(int32_t screenWidth, int32_t screenHeight, int32_t width, int32_t height) {
    return {(screenWidth - width) / 2, (screenHeight - height) / 2};
}

void FormatCaption(char* buffer, size_t size, bool inactive, const char* tuneTitle) {
    if (inactive && tuneTitle) {
        std::snprintf(buffer, size, "[ %s ] - %s", tuneTitle, programTitle);
    } else {
        std::snprintf(buffer, size, "%s", programTitle);
    }
}

HWND CreateMainWindow(int32_t width, int32_t height, const char* className, const char* title) {
    HINSTANCE module = GetModuleHandleA(nullptr);
    WNDCLASSA windowClass = {};
    windowClass.style = CS_OWNDC;
    windowClass.lpfnWndProc = MainWindowProc;
    windowClass.cbClsExtra = 0;
    windowClass.cbWndExtra = 0;
    windowClass.hInstance = module;
    windowClass.hIcon = LoadIconA(module, MAKEINTRESOURCEA(iconGroupId));
    windowClass.hCursor = LoadCursorA(nullptr, IDC_ARROW);
    windowClass.hbrBackground = (HBRUSH)GetStockObject(BLACK_BRUSH);
    windowClass.lpszMenuName = nullptr;
    windowClass.lpszClassName = className;
    // A failed registration shows as a failed creation below.
    RegisterClassA(&windowClass);

    ScreenOrigin origin = CenteredOrigin(GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN), width, height);
    return CreateWindowExA(0, className, title, WS_POPUP, origin.x, origin.y, width, height, nullptr, nullptr, module,
                           nullptr);
}

LRESULT CALLBACK MainWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_DESTROY:
            PostQuitMessage(0);
            clickedThisPass = true;
            break;
        case WM_ACTIVATE:
            windowInactive = wParam == 0;
            RefreshTitle();
            break;
        case WM_PAINT: {
            PAINTSTRUCT paint;
            HDC target = BeginPaint(window, &paint);
            if (mainSkin) {
                BitBlt(target, 0, 0, mainSkin->Width(), mainSkin->Height(), mainSkin->Surface(), 0, 0, SRCCOPY);
            }
            EndPaint(window, &paint);
            break;
        }
        case WM_NCLBUTTONDOWN: clickedThisPass = true; break;
        case WM_KEYDOWN:
            if (wParam == VK_ESCAPE) {
                DestroyWindow(window);
            }
            break;
        default: break;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

void RefreshTitle() {
    static char caption[captionSize];
    FormatCaption(caption, sizeof caption, windowInactive, captionTuneTitle);
    SetWindowTextA(mainWindow, caption);
}
