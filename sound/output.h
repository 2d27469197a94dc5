// Audio outputs. Each one pulls interleaved stereo 16-bit frames from the sound layer on its own
// thread (or callback) once opened, until closed.
#pragma once

#include <cstdint>

using OutputPull = void (*)(int16_t* interleaved, uint32_t frames);

struct Output {
    const char* name;
    int (*open)(uint32_t rate, OutputPull pull);  // 1 when the device is open and pulling
    void (*close)();                              // returns once pull is no longer called
};

extern const Output nullOutput;      // opens always; pulls only through BassTestPull
extern const Output failingOutput;   // never opens
extern const Output platformOutput;  // SDL2 audio, or waveOut on Windows
