// Read-back of the window system's state, for tests (library zumbalo_win32_testing; the shipped
// program does not link it). Handles as the program holds them; unknown ones read as empty.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/win32/win32.h"

// Every window that exists, in creation order.
std::vector<HWND> HeadlessWindows();
HWND HeadlessFindWindow(const char* className);
HWND HeadlessActiveWindow();
POINT HeadlessWindowPosition(HWND window);
int HeadlessWindowWidth(HWND window);
int HeadlessWindowHeight(HWND window);
bool HeadlessWindowVisible(HWND window);
DWORD HeadlessWindowStyle(HWND window);
DWORD HeadlessWindowExStyle(HWND window);
std::string HeadlessWindowCaption(HWND window);
std::string HeadlessWindowClassName(HWND window);
// Every caption the window was given, in order (the one at creation first).
std::vector<std::string> HeadlessCaptionHistory(HWND window);
// The outline: the rectangles of the window's region in window coordinates (empty without one).
bool HeadlessWindowHasRegion(HWND window);
std::vector<RECT> HeadlessWindowRegion(HWND window);
// Whether a client point of the window is visible through its outline (any point without one).
bool HeadlessWindowPointVisible(HWND window, int x, int y);
// The window's pixels as painted, 0x00RRGGBB, row by row from the top (width x height).
std::vector<uint32_t> HeadlessWindowPixels(HWND window);
uint32_t HeadlessWindowPixel(HWND window, int x, int y);
// BeginPaint calls that found something to update, and the update rectangle still pending.
int HeadlessPaintCount(HWND window);
RECT HeadlessUpdateRect(HWND window);
// The cursor shown now and the system cursor id it stands for (32512 arrow, 32649 hand...; 0 none).
HCURSOR HeadlessCurrentCursor();
int HeadlessCursorId(HCURSOR cursor);
// Quit posted and its exit code.
bool HeadlessQuitPosted();
int HeadlessQuitCode();
size_t HeadlessQueuedMessages();
// GDI objects (bitmaps, regions, memory DCs) alive now: a leak check for tests.
int HeadlessLiveGdiObjects();
// A surface's pixels: the bitmap selected into a memory DC, or the window of a window DC.
std::vector<uint32_t> HeadlessSurfacePixels(HDC dc, int* width, int* height);
