// A small XM writer for test modules: every field the format has (several samples per
// instrument, both envelopes, auto-vibrato, ping-pong and 16-bit samples, the Amiga table, any
// volume column byte or effect), in the 0x0104 layout or the older 0x0102/0x0103 ones. It writes
// what it is given without checking, so tests can build odd and damaged files on purpose.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace xmtests {

struct Cell {
    uint8_t note = 0, instr = 0, vol = 0, fx = 0, param = 0;
};

struct Pattern {
    int rows = 64;
    int channels = 4;
    std::vector<Cell> cells;
    Pattern(int rowCount, int channelCount);
    Cell& At(int row, int channel);
};

struct Sample {
    std::vector<int16_t> frames;  // full 16-bit scale; 8-bit samples keep the top byte
    bool sixteenBit = false;
    int loopType = 0;                   // 0 none, 1 forward, 2 ping-pong
    int loopStart = 0, loopLength = 0;  // frames
    int volume = 64, finetune = 0, pan = 128, relNote = 0;
};

struct Envelope {
    std::vector<std::pair<int, int>> points;  // (tick, value)
    bool on = false;
    int sustain = -1, loopStart = -1, loopEnd = -1;
};

struct Instrument {
    std::vector<Sample> samples;
    uint8_t sampleMap[96] = {};
    Envelope vol, pan;
    int vibType = 0, vibSweep = 0, vibDepth = 0, vibRate = 0;
    int fadeout = 0;
};

struct Module {
    std::string name = "test";
    std::string tracker = "FastTracker v2.00";
    int channels = 4;
    bool linear = true;
    int speed = 6, bpm = 125, restart = 0;
    int version = 0x0104;  // 0x0102 and 0x0103 put the instruments first, the sample data last
    int headerSize = 276;  // below 276 the order table is cut short; above, zeros follow it
    int songLength = -1;   // the song length field; -1 writes orders.size()
    std::vector<uint8_t> orders;
    std::vector<Pattern> patterns;
    std::vector<Instrument> instruments;
    std::vector<uint8_t> trailer;  // written after the last instrument (other trackers' extensions)
};

std::vector<uint8_t> Write(const Module& module);

// Pattern note value of a name such as "C-4" or "F#3" (1 = C-0, 49 = C-4).
uint8_t Note(const char* name);

// Sample shapes used by the test modules.
Sample SquareLoop(int frames, int amplitude);      // one looped cycle
Sample SawLoop16(int frames);                      // 16-bit, one looped cycle
Sample Pluck(int frames, uint32_t seed);           // decaying noise, no loop
Sample PingPongRamp16(int frames, int loopStart);  // 16-bit ramp with a ping-pong loop

// One instrument over one sample, every note mapped to it.
Instrument Plain(const Sample& sample);

}  // namespace xmtests
