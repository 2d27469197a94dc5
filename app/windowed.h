// The windowed mode: builds the skin, the surfaces and the window, starts sound output and runs
// the polling main loop until the window is gone.
#pragma once

#include "app/tunes.h"
#include "platform/win32api.h"

extern HCURSOR handCursor;
extern const PointerArea infoArea;
extern const PointerArea pauseArea;
extern const PointerArea closeArea;
extern const char* const infoText;

// True when (x, y) lies in a head or one of the three buttons.
bool OverAnyArea(int32_t x, int32_t y);

int RunWindowedMode();
void RunMainLoop();
// One pass of the main loop, in its fixed order.
void RunPass();
