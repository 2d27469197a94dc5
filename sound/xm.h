// XM module in memory, as the loader builds it from a file image (format versions 0x0102 to 0x0104).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

constexpr int xmMaxChannels = 127;  // FT2 stops at 32; OpenMPT's XM files go to 127
constexpr int xmMaxPatterns = 256;
constexpr int xmMaxInstruments = 128;
// Per instrument. FT2 itself makes 16 but ModPlug and OpenMPT write up to 32, which FT2 could not
// load at all and every player people use plays; more are walked over.
constexpr int xmMaxSamples = 32;
constexpr int xmKeyOff = 97;
// Guard frames after each decoded sample so the interpolating mixer never tests an edge.
constexpr int xmSamplePad = 4;

struct XmCell {
    uint8_t note = 0;   // 1..96 C-0..B-7, 97 key-off, 0 none
    uint8_t instr = 0;  // 1..128, 0 none
    uint8_t vol = 0;    // volume column byte
    uint8_t fx = 0;     // effect type 0..35
    uint8_t param = 0;
};

struct XmPattern {
    int rows = 64;
    std::vector<XmCell> cells;  // rows * channels, row by row
};

enum XmLoop : uint8_t { xmLoopNone = 0, xmLoopForward = 1, xmLoopPingPong = 2 };

struct XmSample {
    int32_t length = 0;     // frames
    int32_t loopStart = 0;  // frames
    int32_t loopEnd = 0;    // frames; the sample is cut here when it loops
    uint8_t loop = xmLoopNone;
    uint8_t volume = 64;
    int8_t finetune = 0;
    uint8_t pan = 128;
    int8_t relNote = 0;
    std::vector<float> data;  // length + xmSamplePad frames, full scale 1.0
};

struct XmEnvelope {
    uint16_t x[12] = {};
    uint16_t y[12] = {};
    uint8_t points = 0;
    uint8_t sustain = 0;
    uint8_t loopStart = 0;
    uint8_t loopEnd = 0;
    uint8_t flags = 0;  // bit 0 on, bit 1 sustain, bit 2 loop
};

enum XmEnvFlag : uint8_t { xmEnvOn = 1, xmEnvSustain = 2, xmEnvLoop = 4 };

struct XmInstrument {
    uint8_t sampleMap[96] = {};
    XmEnvelope volEnv;
    XmEnvelope panEnv;
    uint8_t vibType = 0;
    uint8_t vibSweep = 0;
    uint8_t vibDepth = 0;
    uint8_t vibRate = 0;
    uint16_t fadeout = 0;
    bool mute = false;
    std::vector<XmSample> samples;
};

struct XmModule {
    std::string name;
    int songLength = 1;
    int restart = 0;
    int channels = 0;  // as played: FT2 rounds 0..32 up to an even count, at least 2
    bool linear = true;
    int speed = 6;
    int bpm = 125;
    uint8_t orders[256] = {};
    std::vector<XmPattern> patterns;
    std::vector<XmInstrument> instruments;  // instrument n of a cell is instruments[n - 1]
};

// Largest module image accepted; far above any real 4-channel tune, and a bound when the
// caller gives no length.
constexpr size_t xmMaxFileSize = 64u << 20;

// Walks the size fields of the image at data and sets *length to the module's extent. limit is
// how many bytes may be read (xmMaxFileSize when the caller does not know). 0 when the headers
// are damaged or the extent passes limit; nothing at or past data + limit is read.
int XmMeasure(const uint8_t* data, size_t limit, size_t* length);

// Builds a module from an image of size bytes. An image cut short anywhere after the module
// header loads as FT2 loads it: what is missing is empty (no pattern rows, no instruments, no
// sample data). 0 when the image is not a module FT2 or OpenMPT would load, with *error naming
// the reason when error is not null; nothing at or past data + size is read.
int XmLoad(const uint8_t* data, size_t size, XmModule* module, std::string* error);
