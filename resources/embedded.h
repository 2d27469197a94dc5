// The items linked into the program (artwork, outline, scrambled tune archive, font, icon), as
// the table the platform's resource functions are given at start-up.
#pragma once

#include "platform/win32api.h"

const Win32EmbeddedResource* EmbeddedResources();
unsigned EmbeddedResourceCount();
