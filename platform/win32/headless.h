// Test driver of the headless backend: a scripted user and screen. Call Win32UseHeadless() (or
// HeadlessReset(), which implies it) before the program under test touches the window system.
//
// Input is delivered the way the window system would: presses, releases and keys are queued as
// messages for the program's own PeekMessageA; pointer events that follow a press wait until that
// press has been dispatched, so a caption move loop started by it consumes them as the pointer's
// path. Time is virtual: GetTickCount returns HeadlessTime() and Sleep advances it.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/win32/readback.h"
#include "platform/win32/win32.h"

// Destroys every window, class, GDI object and queued message, forgets recorded message boxes,
// timeline and hooks, and restores the defaults: screen 1024 x 768, time 0, pointer at (0, 0)
// with the button up, no active window, message boxes answered IDOK, no injected failures.
void HeadlessReset();

// ---- Screen, command line, time --------------------------------------------------------------

void HeadlessSetScreenSize(int width, int height);
void HeadlessSetCommandLine(const char* line);

DWORD HeadlessTime();
void HeadlessSetTime(DWORD milliseconds);
// Called after each Sleep has advanced the clock, with the new time.
void HeadlessOnSleep(std::function<void(DWORD now)> hook);
// Runs action once the clock has reached at (checked after every Sleep, and while a move loop
// waits for pointer input). Actions due at the same time run in the order they were added.
void HeadlessAt(DWORD at, std::function<void()> action);
// Number of timeline actions not yet run.
size_t HeadlessPendingActions();

// ---- Pointer ---------------------------------------------------------------------------------

// Screen coordinates. A press goes as WM_LBUTTONDOWN to the topmost visible window under the point
// when the point lies inside its region (activating it first if it was not active); presses on the
// desktop reach nobody. Moves send WM_SETCURSOR and queue WM_MOUSEMOVE (coalesced) to the window
// under the pointer; a release queues WM_LBUTTONUP.
void HeadlessPointerPress(int x, int y);
void HeadlessPointerMove(int x, int y);
void HeadlessPointerRelease(int x, int y);
// Press at from, move through each point of path, release at the last point (or at from).
void HeadlessDrag(POINT from, const std::vector<POINT>& path);
// Press and release at one point.
void HeadlessClick(int x, int y);
POINT HeadlessPointerPosition();
bool HeadlessPointerButtonDown();
// Pointer events still waiting behind an undispatched press.
size_t HeadlessPendingPointerEvents();
// Number of caption move loops run so far.
int HeadlessMoveLoopCount();

// ---- Keys, activation, closing ---------------------------------------------------------------

// WM_KEYDOWN / WM_KEYUP queued for the active window (dropped when no window is active).
void HeadlessKeyDown(UINT virtualKey);
void HeadlessKeyUp(UINT virtualKey);
void HeadlessKeyPress(UINT virtualKey);
// Activates window (WM_ACTIVATE with WA_ACTIVE to it, WA_INACTIVE to the one it replaces), or,
// with null, deactivates the active window as when another program takes the focus. Sent at once.
void HeadlessActivate(HWND window);
// Asks window to close as the system does (queues WM_CLOSE).
void HeadlessClose(HWND window);
// Runs PeekMessageA(PM_REMOVE) / TranslateMessage / DispatchMessageA until nothing is pending,
// paints included; returns the number of messages dispatched. For tests that run no loop.
int HeadlessDispatchAll();

// ---- Message boxes ---------------------------------------------------------------------------

struct HeadlessMessageBox {
    HWND owner;
    std::string text;
    std::string caption;
    UINT style;
    DWORD time;  // the clock when it was shown
};
// Every message box shown since the last reset, in order.
const std::vector<HeadlessMessageBox>& HeadlessMessageBoxes();
// Chooses the button each message box returns; the default answers IDOK.
void HeadlessOnMessageBox(std::function<int(const HeadlessMessageBox&)> answer);

// ---- Failure injection -------------------------------------------------------------------------

// Makes the named call fail (return its failure value) until switched off. Known names:
// "RegisterClassA", "CreateWindowExA", "SetWindowRgn", "SetWindowLongA", "SetPropA",
// "LoadBitmapA", "FindResourceA", "LoadResource", "ExtCreateRegion", "CreateCompatibleDC".
void HeadlessFail(const char* function, bool fail);
