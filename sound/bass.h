// The sound library calls the program makes, implemented by our own XM replayer and an output
// (SDL2 audio on Unix desktops, waveOut on Windows, or a null output for tests).
// Results follow the program's convention: nonzero is success, 0 failure.
#pragma once

#include <cstdint>

extern "C" {

// Opens the output device (device -1 is the default one) at freq Hz and starts mixing.
// flags and win are accepted and not needed by our outputs. 0 when no device can be opened.
int BASS_Init(int device, uint32_t freq, uint32_t flags, void* win);
// Closes the device and frees every loaded module.
int BASS_Free();
// Starts or resumes output after BASS_Pause or BASS_Stop.
int BASS_Start();
// Stops output; music that was playing is stopped too (BASS_MusicPlay starts it again).
int BASS_Stop();
// Pauses output; music keeps its place and resumes with BASS_Start.
int BASS_Pause();
// Loads an XM module. mem nonzero: file points at the module in memory, offset is added to it;
// mem 0: file is a zero-terminated path. length 0 means the module's extent is measured from its
// own headers. The bytes are copied: the caller may free them once this returns. Flag bit 2 (4)
// loops the tune forever (2070 = 0x816 includes it). Returns a nonzero handle, 0 on failure.
uint32_t BASS_MusicLoad(int mem, const void* file, uint32_t offset, uint32_t length, uint32_t flags);
// Plays a loaded module from its first order. 0 for an unknown handle or without BASS_Init.
int BASS_MusicPlay(uint32_t handle);
// Frees a module; 0 and unknown handles are harmless (result 0).
int BASS_MusicFree(uint32_t handle);
}
