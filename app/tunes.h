// The tune table: each head on the artwork, its tune inside the embedded archive and its
// caption title, plus the current-tune state that playback, ticker and caption share.
#pragma once

#include <cstdint>

struct TuneEntry {
    int32_t left;
    int32_t top;
    int32_t right;
    int32_t bottom;
    const char* fileName;  // entry name in the archive, and the output file name in rip mode
    const char* title;     // shown in the caption while the window is inactive
};

// A rectangle of the window that reacts to the pointer (the heads and the three buttons).
struct PointerArea {
    int32_t left;
    int32_t top;
    int32_t right;
    int32_t bottom;
};

extern const TuneEntry tuneTable[];
extern const int tuneCount;

// -1 until the first click on a head; set by SelectTune whether or not the start succeeds.
extern int currentTuneIndex;
// The tune that started last; null until the first successful start.
extern const TuneEntry* currentTune;

// Every edge is outside: left < x < right and top < y < bottom.
bool InsideStrict(int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t x, int32_t y);
bool TuneHolds(const TuneEntry& tune, int32_t x, int32_t y);
bool AreaHolds(const PointerArea& area, int32_t x, int32_t y);
