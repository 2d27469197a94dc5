// Starting tunes through the sound library, and pausing and resuming its output.
#pragma once

#include <cstdint>

#include "app/tunes.h"

extern bool paused;
extern uint32_t musicHandle;

// BASS_MusicLoad flags for a tune: 0x816.
extern const uint32_t tuneLoadFlags;

int SelectTune(int index);
int PlayTune(const TuneEntry& entry);
void TogglePause();
