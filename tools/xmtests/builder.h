// What the test-module files share: effect letters, a module builder and two instruments.
#pragma once

#include "sound/xm_effects.h"
#include "tools/xmtests/xmwrite.h"

namespace xmtests {

// Effect type bytes by their tracker letters.
enum : uint8_t {
    A = fxVolSlide,
    B = fxJump,
    C = fxVolume,
    D = fxBreak,
    E = fxExtended,
    F = fxSpeed,
    G = fxGlobalVol,
    H = fxGlobalSlide,
    K = fxKeyOff,
    L = fxEnvPos,
    P = fxPanSlide,
    R = fxRetrig,
    T = fxTremor,
    X = fxExtraFine,
};
constexpr uint8_t off = 97;

struct Builder {
    Module m;
    explicit Builder(const char* name, int patterns, int rows, int channels = 4) {
        m.name = name;
        m.channels = channels;
        for (int p = 0; p < patterns; p++) {
            m.patterns.emplace_back(rows, channels);
            m.orders.push_back(uint8_t(p));
        }
    }
    // One cell: note by name ("" none, "off" key-off), then instrument, volume byte, effect, parameter.
    void Put(int pattern, int row, int ch, const char* note, int instr = 0, int vol = 0, int fx = 0, int param = 0) {
        Cell& c = m.patterns[size_t(pattern)].At(row, ch);
        c.note = note[0] == 'o' ? off : (note[0] ? Note(note) : 0);
        c.instr = uint8_t(instr);
        c.vol = uint8_t(vol);
        c.fx = uint8_t(fx);
        c.param = uint8_t(param);
    }
    void Fx(int pattern, int row, int ch, int fx, int param) { Put(pattern, row, ch, "", 0, 0, fx, param); }
    void Vol(int pattern, int row, int ch, int vol) { Put(pattern, row, ch, "", 0, vol); }
    int Add(const Instrument& ins) {
        m.instruments.push_back(ins);
        return int(m.instruments.size());
    }
};

inline Instrument Square() { return Plain(SquareLoop(32, 24000)); }

inline Instrument EnvelopeInstrument(int fadeout) {
    Instrument ins = Plain(SawLoop16(64));
    ins.vol.on = true;
    ins.vol.points = {{0, 64}, {6, 20}, {14, 48}, {24, 32}, {40, 8}};
    ins.vol.sustain = 3;
    ins.fadeout = fadeout;
    return ins;
}

}  // namespace xmtests
