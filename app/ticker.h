// The one-line ticker in the white band at the bottom of the artwork: a line every five
// seconds, sliding in from the right for a second, resting three, sliding out for the last.
#pragma once

#include <cstdint>

#include "platform/win32api.h"

struct TickerList {
    const char* const* lines;
    int count;
};

struct TickerPlacement {
    const char* line;
    int32_t x;  // back-buffer column of the line's first glyph
};

extern uint32_t tickerStart;  // tick count at which the current list's first slot began
extern const RECT tickerBand;
extern const char* const defaultTickerLines[];
extern const int defaultTickerLineCount;
extern const TickerList tuneTickerLines[];

// elapsed is the 32-bit tick difference taken as unsigned, so that any value, 2^31 ms and more
// included, keeps cycling through the list.
TickerPlacement PlaceTickerLine(uint32_t elapsed, int32_t tuneIndex);
void DrawTicker(uint32_t elapsed, int32_t tuneIndex);
