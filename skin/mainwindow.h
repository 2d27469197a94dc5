// The one main window: a frameless popup of the artwork's size, centred on the screen, with
// its class, procedure and caption.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/win32api.h"

extern bool windowInactive;
// The title of the tune that started last (playback sets it with currentTune); null before.
extern const char* captionTuneTitle;
extern bool clickedThisPass;
extern HWND mainWindow;

extern const char* const programTitle;  // "- zumbalo -"

struct ScreenOrigin {
    int32_t x;
    int32_t y;
};

// Top-left corner that centres a window on the screen, truncating toward zero.
ScreenOrigin CenteredOrigin(int32_t screenWidth, int32_t screenHeight, int32_t width, int32_t height);
// The caption for the given activation state and the current tune's title (null: no tune yet).
void FormatCaption(char* buffer, size_t size, bool inactive, const char* tuneTitle);

HWND CreateMainWindow(int32_t width, int32_t height, const char* className, const char* title);
LRESULT CALLBACK MainWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
void RefreshTitle();
