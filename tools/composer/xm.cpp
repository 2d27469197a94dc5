#include "tools/composer/xm.h"

#include <algorithm>
#include <stdexcept>

namespace composer {

Pattern::Pattern(int rowCount) : rows(rowCount), cells(static_cast<size_t>(rowCount) * channelCount) {}

Cell& Pattern::At(int row, int channel) { return cells.at(static_cast<size_t>(row) * channelCount + channel); }

const Cell& Pattern::At(int row, int channel) const {
    return cells.at(static_cast<size_t>(row) * channelCount + channel);
}

namespace {

void PutU8(std::vector<uint8_t>& out, int value) { out.push_back(static_cast<uint8_t>(value)); }

void PutU16(std::vector<uint8_t>& out, int value) {
    out.push_back(static_cast<uint8_t>(value & 0xFF));
    out.push_back(static_cast<uint8_t>((value >> 8) & 0xFF));
}

void PutU32(std::vector<uint8_t>& out, uint32_t value) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>((value >> (8 * i)) & 0xFF));
}

void PutText(std::vector<uint8_t>& out, const std::string& text, size_t width, char pad) {
    for (size_t i = 0; i < width; ++i) out.push_back(static_cast<uint8_t>(i < text.size() ? text[i] : pad));
}

void Check(bool condition, const std::string& what) {
    if (!condition) throw std::runtime_error(what);
}

// FT2's packing: the raw five bytes when note, instrument, volume and effect are all set,
// otherwise a flag byte followed by the present fields.
void PackCell(std::vector<uint8_t>& out, const Cell& c) {
    if (c.note && c.instrument && c.volume && c.effect) {
        out.insert(out.end(), {c.note, c.instrument, c.volume, c.effect, c.param});
        return;
    }
    uint8_t flags = 0x80;
    if (c.note) flags |= 0x01;
    if (c.instrument) flags |= 0x02;
    if (c.volume) flags |= 0x04;
    if (c.effect) flags |= 0x08;
    if (c.param) flags |= 0x10;
    out.push_back(flags);
    if (c.note) out.push_back(c.note);
    if (c.instrument) out.push_back(c.instrument);
    if (c.volume) out.push_back(c.volume);
    if (c.effect) out.push_back(c.effect);
    if (c.param) out.push_back(c.param);
}

void WritePattern(std::vector<uint8_t>& out, const Pattern& p, int instrumentCount) {
    Check(p.rows >= 1 && p.rows <= 256, "pattern rows out of range");
    std::vector<uint8_t> data;
    bool empty = true;
    for (const Cell& c : p.cells) {
        Check(c.note <= keyOff, "bad note");
        Check(c.instrument <= instrumentCount, "instrument number beyond the instruments");
        Check(c.volume == 0 || (c.volume >= 0x10 && c.volume <= 0x50), "volume column outside set-volume");
        Check(c.effect <= 35, "bad effect");
        Check(!(c.note >= 1 && c.note <= 96) || c.instrument != 0, "note without instrument");
        Check(!(c.instrument && !c.note), "instrument without note");
        if (c.note || c.instrument || c.volume || c.effect || c.param) empty = false;
        PackCell(data, c);
    }
    // An all-empty pattern is 64 rows in FT2 whatever its header says.
    Check(!empty || p.rows == 64, "empty pattern must have 64 rows");
    if (empty) data.clear();
    Check(data.size() <= 0xFFFF, "pattern too large");
    PutU32(out, 9);
    PutU8(out, 0);
    PutU16(out, p.rows);
    PutU16(out, static_cast<int>(data.size()));
    out.insert(out.end(), data.begin(), data.end());
}

void WriteInstrument(std::vector<uint8_t>& out, const Instrument& ins) {
    const size_t start = out.size();
    PutU32(out, 263);
    PutText(out, ins.name, 22, '\0');
    PutU8(out, 0);                               // type
    PutU16(out, 1);                              // one sample
    PutU32(out, 40);                             // sample header size
    for (int i = 0; i < 96; ++i) PutU8(out, 0);  // every note maps to sample 0
    Check(ins.envelope.size() <= 12, "too many envelope points");
    for (size_t i = 0; i < 12; ++i) {
        const EnvelopePoint p = i < ins.envelope.size() ? ins.envelope[i] : EnvelopePoint{};
        Check(i == 0 || i >= ins.envelope.size() || p.x > ins.envelope[i - 1].x, "envelope x not increasing");
        Check(p.x <= 255 && p.y <= 64, "envelope point out of range");
        PutU16(out, p.x);
        PutU16(out, p.y);
    }
    for (int i = 0; i < 48; ++i) PutU8(out, 0);  // panning envelope, off
    const bool envOn = !ins.envelope.empty();
    Check(!envOn || ins.envelope.size() >= 2, "an envelope needs two points");
    Check(!envOn || ins.envelope[0].x == 0, "envelope must start at 0");
    const bool sustain = envOn && ins.sustainPoint >= 0;
    Check(!sustain || ins.sustainPoint < static_cast<int>(ins.envelope.size()), "sustain point beyond envelope");
    PutU8(out, static_cast<int>(ins.envelope.size()));
    PutU8(out, 0);
    PutU8(out, sustain ? ins.sustainPoint : 0);
    PutU8(out, 0);
    PutU8(out, 0);
    PutU8(out, 0);
    PutU8(out, 0);
    PutU8(out, 0);
    PutU8(out, (envOn ? 1 : 0) | (sustain ? 2 : 0));
    PutU8(out, 0);
    for (int i = 0; i < 4; ++i) PutU8(out, 0);  // auto-vibrato off
    Check(ins.fadeout >= 0 && ins.fadeout <= 0x0FFF, "fadeout out of range");
    PutU16(out, ins.fadeout);
    while (out.size() - start < 263) PutU8(out, 0);  // MIDI fields and reserved bytes, all zero

    Check(!ins.frames.empty(), "instrument without sample data");
    const int width = ins.sixteenBit ? 2 : 1;
    const int frames = static_cast<int>(ins.frames.size());
    Check(ins.loopLength >= 0 && ins.loopStart >= 0 && ins.loopStart + ins.loopLength <= frames, "loop beyond sample");
    Check(ins.volume >= 0 && ins.volume <= 64, "sample volume out of range");
    Check(ins.finetune % 8 == 0 && ins.finetune >= -128 && ins.finetune <= 127, "finetune not a multiple of 8");
    Check(ins.panning >= 0 && ins.panning <= 255, "panning out of range");
    Check(ins.relativeNote >= -48 && ins.relativeNote <= 71, "relative note out of range");
    const std::string sampleName = ins.sampleName.substr(0, 22);
    PutU32(out, static_cast<uint32_t>(frames * width));
    PutU32(out, static_cast<uint32_t>(ins.loopStart * width));
    PutU32(out, static_cast<uint32_t>(ins.loopLength * width));
    PutU8(out, ins.volume);
    PutU8(out, ins.finetune & 0xFF);
    PutU8(out, (ins.loopLength > 0 ? 1 : 0) | (ins.sixteenBit ? 0x10 : 0));
    PutU8(out, ins.panning);
    PutU8(out, ins.relativeNote & 0xFF);
    PutU8(out, static_cast<int>(sampleName.size()));
    PutText(out, sampleName, 22, ' ');

    // Delta coding, per sample, starting from 0.
    int prev = 0;
    for (int16_t frame : ins.frames) {
        if (ins.sixteenBit) {
            PutU16(out, (frame - prev) & 0xFFFF);
            prev = frame;
        } else {
            const int v = frame / 256;
            PutU8(out, (v - prev) & 0xFF);
            prev = v;
        }
    }
}

}  // namespace

std::vector<uint8_t> WriteModule(const Module& m) {
    Check(!m.orders.empty() && m.orders.size() <= 255, "song length out of range");
    Check(m.restart >= 0 && m.restart < static_cast<int>(m.orders.size()), "restart position beyond the song");
    Check(m.patterns.size() >= 1 && m.patterns.size() <= 256, "pattern count out of range");
    Check(!m.instruments.empty() && m.instruments.size() <= 128, "instrument count out of range");
    Check(m.speed >= 1 && m.speed <= 31 && m.bpm >= 32 && m.bpm <= 255, "speed or BPM out of range");
    for (uint8_t o : m.orders) Check(o < m.patterns.size(), "order names a missing pattern");

    std::vector<uint8_t> out;
    PutText(out, "Extended Module: ", 17, ' ');
    PutText(out, m.name, 20, ' ');
    PutU8(out, 0x1A);
    PutText(out, "zumbalo composer", 20, ' ');
    PutU16(out, 0x0104);
    PutU32(out, 276);
    PutU16(out, static_cast<int>(m.orders.size()));
    PutU16(out, m.restart);
    PutU16(out, channelCount);
    PutU16(out, static_cast<int>(m.patterns.size()));
    PutU16(out, static_cast<int>(m.instruments.size()));
    PutU16(out, 1);  // linear frequency table
    PutU16(out, m.speed);
    PutU16(out, m.bpm);
    for (int i = 0; i < 256; ++i) PutU8(out, i < static_cast<int>(m.orders.size()) ? m.orders[i] : 0);
    for (const Pattern& p : m.patterns) WritePattern(out, p, static_cast<int>(m.instruments.size()));
    for (const Instrument& ins : m.instruments) WriteInstrument(out, ins);
    return out;
}

double SongSeconds(const Module& m) {
    int speed = m.speed;
    int bpm = m.bpm;
    double seconds = 0;
    for (uint8_t order : m.orders) {
        const Pattern& p = m.patterns.at(order);
        for (int row = 0; row < p.rows; ++row) {
            bool broke = false;
            for (int ch = 0; ch < channelCount; ++ch) {
                const Cell& c = p.At(row, ch);
                if (c.effect == fxSpeed && c.param > 0) {
                    if (c.param < 0x20)
                        speed = c.param;
                    else
                        bpm = c.param;
                }
                if (c.effect == fxBreak) broke = true;
            }
            seconds += speed * 2.5 / bpm;
            if (broke) break;
        }
    }
    return seconds;
}

}  // namespace composer
