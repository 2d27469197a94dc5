// The one header the program includes for the window system. On Windows it is the real API;
// everywhere else it is our own stand-in for the subset the program calls (platform/win32/).
#pragma once

#ifdef _WIN32
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#else
#include "platform/win32/win32.h"
#endif
