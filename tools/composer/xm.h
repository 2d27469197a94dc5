// XM 0x0104 module model and writer, limited to what our tunes use: 4 channels, one sample
// per instrument, volume envelopes only, linear frequency table.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "sound/xm_effects.h"

namespace composer {

constexpr int channelCount = 4;
constexpr uint8_t keyOff = 97;

struct Cell {
    uint8_t note = 0;  // 1..96, 97 key-off, 0 none
    uint8_t instrument = 0;
    uint8_t volume = 0;  // volume column byte: 0 or 0x10..0x50
    uint8_t effect = 0;
    uint8_t param = 0;
};

struct Pattern {
    int rows = 64;
    std::vector<Cell> cells;  // rows * channelCount, row-major

    explicit Pattern(int rowCount = 64);
    Cell& At(int row, int channel);
    const Cell& At(int row, int channel) const;
};

struct EnvelopePoint {
    uint16_t x = 0;
    uint16_t y = 0;
};

struct Instrument {
    std::string name;             // up to 22 characters
    std::string sampleName;       // up to 22 characters
    std::vector<int16_t> frames;  // decoded sample frames
    bool sixteenBit = false;      // store as 16-bit, else frames are scaled down to 8 bits
    int loopStart = 0;            // in frames; loopLength 0 = no loop
    int loopLength = 0;
    int volume = 64;
    int finetune = 0;  // multiple of 8
    int panning = 128;
    int relativeNote = 0;
    std::vector<EnvelopePoint> envelope;  // empty = volume envelope off
    int sustainPoint = -1;                // -1 = no sustain
    int fadeout = 0;
};

struct Module {
    std::string name;  // up to 20 characters
    int speed = 6;
    int bpm = 125;
    int restart = 0;
    std::vector<uint8_t> orders;
    std::vector<Pattern> patterns;
    std::vector<Instrument> instruments;
};

// The complete file image. Names longer than their field are cut.
std::vector<uint8_t> WriteModule(const Module& module);

// Play time of every order once, assuming no jumps, breaks or tempo effects after row 0.
double SongSeconds(const Module& module);

}  // namespace composer
