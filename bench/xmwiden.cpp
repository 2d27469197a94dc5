// xmwiden IN.xm OUT.xm COPIES: the module with every channel played COPIES times side by side
// (4 channels become 4·COPIES), written by the test-module writer; for measuring the mixer's
// cost per channel on real tunes.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "sound/xm.h"
#include "tools/xmtests/xmwrite.h"

namespace {

xmtests::Envelope Envelope(const XmEnvelope& e) {
    xmtests::Envelope out;
    for (int k = 0; k < e.points; k++) out.points.push_back({e.x[k], e.y[k]});
    out.on = (e.flags & xmEnvOn) != 0;
    if (e.flags & xmEnvSustain) out.sustain = e.sustain;
    if (e.flags & xmEnvLoop) {
        out.loopStart = e.loopStart;
        out.loopEnd = e.loopEnd;
    }
    return out;
}

// Every sample as 16-bit: the loader's 8-bit values scale back to 16 bits exactly.
xmtests::Sample Sample(const XmSample& s) {
    xmtests::Sample out;
    out.sixteenBit = true;
    for (int i = 0; i < s.length; i++) out.frames.push_back(int16_t(s.data[size_t(i)] * 32768.0f));
    out.loopType = s.loop;
    out.loopStart = s.loopStart;
    out.loopLength = s.loop ? s.loopEnd - s.loopStart : 0;
    out.volume = s.volume;
    out.finetune = s.finetune;
    out.pan = s.pan;
    out.relNote = s.relNote;
    return out;
}

xmtests::Module Widen(const XmModule& m, int copies) {
    xmtests::Module out;
    out.name = m.name;
    out.channels = m.channels * copies;
    out.linear = m.linear;
    out.speed = m.speed;
    out.bpm = m.bpm;
    out.restart = m.restart;
    out.orders.assign(m.orders, m.orders + m.songLength);
    for (const XmPattern& p : m.patterns) {
        xmtests::Pattern wide(p.rows, out.channels);
        for (int r = 0; r < p.rows; r++)
            for (int c = 0; c < out.channels; c++) {
                const XmCell& cell = p.cells[size_t(r) * size_t(m.channels) + size_t(c % m.channels)];
                wide.At(r, c) = xmtests::Cell{cell.note, cell.instr, cell.vol, cell.fx, cell.param};
            }
        out.patterns.push_back(wide);
    }
    for (const XmInstrument& ins : m.instruments) {
        xmtests::Instrument wide;
        for (int k = 0; k < 96; k++) wide.sampleMap[k] = ins.sampleMap[k];
        wide.vol = Envelope(ins.volEnv);
        wide.pan = Envelope(ins.panEnv);
        wide.vibType = ins.vibType;
        wide.vibSweep = ins.vibSweep;
        wide.vibDepth = ins.vibDepth;
        wide.vibRate = ins.vibRate;
        wide.fadeout = ins.fadeout;
        for (const XmSample& s : ins.samples) wide.samples.push_back(Sample(s));
        out.instruments.push_back(wide);
    }
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    int copies = argc == 4 ? std::atoi(argv[3]) : 0;
    if (copies < 1) {
        std::fprintf(stderr, "usage: xmwiden IN.xm OUT.xm COPIES\n");
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    XmModule module;
    std::string error;
    if (!XmLoad(bytes.data(), bytes.size(), &module, &error)) {
        std::fprintf(stderr, "xmwiden: %s: %s\n", argv[1], error.c_str());
        return 1;
    }
    if (module.channels * copies > xmMaxChannels) {
        std::fprintf(stderr, "xmwiden: more than %d channels\n", xmMaxChannels);
        return 1;
    }
    std::vector<uint8_t> wide = xmtests::Write(Widen(module, copies));
    FILE* f = std::fopen(argv[2], "wb");
    if (!f || std::fwrite(wide.data(), 1, wide.size(), f) != wide.size() || std::fclose(f) != 0) {
        std::fprintf(stderr, "xmwiden: cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
