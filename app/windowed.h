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

// Start, loop, stop; the status is 0 after a normal run.
int RunWindowedMode();
// Skin, surfaces, window and sound output, up to the ticker clock's start. False when the mode
// cannot go on; status is then its exit status (-1 without a skin or window, 1 without sound).
bool StartWindowedMode(int& status);
void RunMainLoop();
// Sound output stopped and released, the skin destroyed; the window is gone by then.
void StopWindowedMode();
// One pass of the main loop, in its fixed order.
void RunPass();
