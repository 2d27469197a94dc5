#include "tools/xmtests/xmwrite.h"

#include <cmath>
#include <cstring>

namespace xmtests {

Pattern::Pattern(int rowCount, int channelCount)
    : rows(rowCount), channels(channelCount), cells(size_t(rowCount) * size_t(channelCount)) {}

Cell& Pattern::At(int row, int channel) { return cells.at(size_t(row) * size_t(channels) + size_t(channel)); }

namespace {

void U8(std::vector<uint8_t>& o, int v) { o.push_back(uint8_t(v)); }
void U16(std::vector<uint8_t>& o, int v) {
    o.push_back(uint8_t(v));
    o.push_back(uint8_t(v >> 8));
}
void U32(std::vector<uint8_t>& o, uint32_t v) {
    for (int i = 0; i < 4; i++) o.push_back(uint8_t(v >> (8 * i)));
}
void Text(std::vector<uint8_t>& o, const std::string& s, size_t width, char pad) {
    for (size_t i = 0; i < width; i++) o.push_back(uint8_t(i < s.size() ? s[i] : pad));
}

// Version 0x0102 stores rows - 1 in one byte, in a header of 8 bytes.
void WritePattern(std::vector<uint8_t>& o, const Pattern& p, int version) {
    std::vector<uint8_t> data;
    bool empty = true;
    for (const Cell& c : p.cells) {
        if (c.note || c.instr || c.vol || c.fx || c.param) empty = false;
        uint8_t flags =
            0x80 | (c.note ? 1 : 0) | (c.instr ? 2 : 0) | (c.vol ? 4 : 0) | (c.fx ? 8 : 0) | (c.param ? 16 : 0);
        data.push_back(flags);
        if (c.note) data.push_back(c.note);
        if (c.instr) data.push_back(c.instr);
        if (c.vol) data.push_back(c.vol);
        if (c.fx) data.push_back(c.fx);
        if (c.param) data.push_back(c.param);
    }
    if (empty) data.clear();
    U32(o, version == 0x0102 ? 8 : 9);
    U8(o, 0);
    if (version == 0x0102)
        U8(o, p.rows - 1);
    else
        U16(o, p.rows);
    U16(o, int(data.size()));
    o.insert(o.end(), data.begin(), data.end());
}

void WriteEnvelopePoints(std::vector<uint8_t>& o, const Envelope& e) {
    for (size_t k = 0; k < 12; k++) {
        U16(o, k < e.points.size() ? e.points[k].first : 0);
        U16(o, k < e.points.size() ? e.points[k].second : 0);
    }
}

int EnvFlags(const Envelope& e) { return (e.on ? 1 : 0) | (e.sustain >= 0 ? 2 : 0) | (e.loopStart >= 0 ? 4 : 0); }

// The instrument header and its sample headers; the sample data is written apart.
void WriteInstrumentHeaders(std::vector<uint8_t>& o, const Instrument& ins) {
    size_t start = o.size();
    U32(o, ins.samples.empty() ? 33 : 263);
    Text(o, "instrument", 22, '\0');
    U8(o, 0);
    U16(o, int(ins.samples.size()));
    U32(o, 40);
    if (ins.samples.empty()) return;
    for (int k = 0; k < 96; k++) U8(o, ins.sampleMap[k]);
    WriteEnvelopePoints(o, ins.vol);
    WriteEnvelopePoints(o, ins.pan);
    U8(o, int(ins.vol.points.size()));
    U8(o, int(ins.pan.points.size()));
    for (const Envelope* e : {&ins.vol, &ins.pan}) {
        U8(o, e->sustain < 0 ? 0 : e->sustain);
        U8(o, e->loopStart < 0 ? 0 : e->loopStart);
        U8(o, e->loopEnd < 0 ? 0 : e->loopEnd);
    }
    U8(o, EnvFlags(ins.vol));
    U8(o, EnvFlags(ins.pan));
    U8(o, ins.vibType);
    U8(o, ins.vibSweep);
    U8(o, ins.vibDepth);
    U8(o, ins.vibRate);
    U16(o, ins.fadeout);
    while (o.size() - start < 263) U8(o, 0);
    for (const Sample& s : ins.samples) {
        int width = s.sixteenBit ? 2 : 1;
        U32(o, uint32_t(s.frames.size() * size_t(width)));
        U32(o, uint32_t(s.loopStart * width));
        U32(o, uint32_t(s.loopLength * width));
        U8(o, s.volume);
        U8(o, s.finetune & 0xFF);
        U8(o, s.loopType | (s.sixteenBit ? 0x10 : 0));
        U8(o, s.pan);
        U8(o, s.relNote & 0xFF);
        U8(o, 0);
        Text(o, "sample", 22, ' ');
    }
}

void WriteSampleData(std::vector<uint8_t>& o, const Instrument& ins) {
    for (const Sample& s : ins.samples) {
        int prev = 0;
        for (int16_t f : s.frames) {
            int v = s.sixteenBit ? f : f / 256;
            if (s.sixteenBit)
                U16(o, (v - prev) & 0xFFFF);
            else
                U8(o, (v - prev) & 0xFF);
            prev = v;
        }
    }
}

}  // namespace

std::vector<uint8_t> Write(const Module& m) {
    std::vector<uint8_t> o;
    Text(o, "Extended Module: ", 17, ' ');
    Text(o, m.name, 20, ' ');
    U8(o, 0x1A);
    Text(o, m.tracker, 20, ' ');
    U16(o, m.version);
    size_t sizeField = o.size();  // the header size counts from its own field
    U32(o, uint32_t(m.headerSize));
    U16(o, m.songLength < 0 ? int(m.orders.size()) : m.songLength);
    U16(o, m.restart);
    U16(o, m.channels);
    U16(o, int(m.patterns.size()));
    U16(o, int(m.instruments.size()));
    U16(o, m.linear ? 1 : 0);
    U16(o, m.speed);
    U16(o, m.bpm);
    for (size_t k = 0; k < 256; k++) U8(o, k < m.orders.size() ? m.orders[k] : 0);
    o.resize(sizeField + size_t(m.headerSize), 0);
    if (m.version >= 0x0104) {
        for (const Pattern& p : m.patterns) WritePattern(o, p, m.version);
        for (const Instrument& ins : m.instruments) {
            WriteInstrumentHeaders(o, ins);
            WriteSampleData(o, ins);
        }
    } else {
        for (const Instrument& ins : m.instruments) WriteInstrumentHeaders(o, ins);
        for (const Pattern& p : m.patterns) WritePattern(o, p, m.version);
        for (const Instrument& ins : m.instruments) WriteSampleData(o, ins);
    }
    o.insert(o.end(), m.trailer.begin(), m.trailer.end());
    return o;
}

uint8_t Note(const char* name) {
    static const char* names[12] = {"C-", "C#", "D-", "D#", "E-", "F-", "F#", "G-", "G#", "A-", "A#", "B-"};
    for (int k = 0; k < 12; k++)
        if (std::strncmp(name, names[k], 2) == 0) return uint8_t(1 + k + 12 * (name[2] - '0'));
    return 0;
}

Sample SquareLoop(int frames, int amplitude) {
    Sample s;
    for (int i = 0; i < frames; i++) s.frames.push_back(int16_t(i < frames / 2 ? amplitude : -amplitude));
    s.loopType = 1;
    s.loopLength = frames;
    return s;
}

Sample SawLoop16(int frames) {
    Sample s;
    s.sixteenBit = true;
    for (int i = 0; i < frames; i++) s.frames.push_back(int16_t(-24000 + 48000 * i / frames));
    s.loopType = 1;
    s.loopLength = frames;
    return s;
}

Sample Pluck(int frames, uint32_t seed) {
    Sample s;
    uint32_t r = seed;
    for (int i = 0; i < frames; i++) {
        r = r * 1664525u + 1013904223u;
        double noise = (int((r >> 16) & 0xFFFF) - 32768) / 32768.0;
        double decay = std::exp(-4.0 * i / frames);
        s.frames.push_back(int16_t(std::lround(noise * decay * 26000.0)) & int16_t(0xFF00));
    }
    return s;
}

Sample PingPongRamp16(int frames, int loopStart) {
    Sample s;
    s.sixteenBit = true;
    for (int i = 0; i < frames; i++) s.frames.push_back(int16_t(-20000 + 40000 * i / frames));
    s.loopType = 2;
    s.loopStart = loopStart;
    s.loopLength = frames - loopStart;
    return s;
}

Instrument Plain(const Sample& sample) {
    Instrument ins;
    ins.samples.push_back(sample);
    return ins;
}

}  // namespace xmtests
