// The SDL2 backend: real windows on a display. The window system's logic stays in user.cpp; these
// calls mirror each window's state onto an SDL window and turn SDL's events into input.
#pragma once

#include "platform/win32/state.h"

namespace win32 {

// Starts SDL's video; false when there is no display to use.
bool SdlStart();
// Without SDL's video nobody reads its quit event, so signals must keep their default effect
// even when the sound layer starts SDL's audio.
void SdlKeepDefaultSignals();
void SdlWindowCreated(Window& window);
void SdlWindowDestroyed(Window& window);
void SdlWindowShown(Window& window);
void SdlWindowHidden(Window& window);
void SdlWindowMoved(Window& window);
void SdlWindowShape(Window& window);
void SdlWindowTitle(Window& window);
void SdlPresent(Window& window);
// Turns pending SDL events into queued input messages and activation changes.
void SdlPumpEvents();
void SdlScreenSize(int* width, int* height);
POINT SdlPointer();
void SdlSetCursor(int systemId);
int SdlMessageBox(HWND owner, const char* text, const char* caption, UINT style);
// One step of a caption move loop: waits a little, then reports the global pointer and whether
// the left button has been released.
void SdlMoveStep(POINT* pointer, bool* released);
void SdlMoveLoopDone();

}  // namespace win32
