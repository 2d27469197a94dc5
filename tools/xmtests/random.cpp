#include "tools/xmtests/random.h"

#include <cmath>

#include "tools/xmtests/builder.h"

namespace xmtests {

namespace {

class Rng {
public:
    explicit Rng(uint32_t seed) : s_(seed * 2654435761u + 1) {}
    uint32_t Next() {
        s_ ^= s_ << 13;
        s_ ^= s_ >> 17;
        s_ ^= s_ << 5;
        return s_;
    }
    int Range(int lo, int hi) { return lo + int(Next() % uint32_t(hi - lo + 1)); }  // inclusive
    bool Chance(int percent) { return Range(0, 99) < percent; }
    template <size_t N>
    int Pick(const int (&values)[N]) {
        return values[Next() % N];
    }

private:
    uint32_t s_;
};

// A square wave whose loudness falls along a long sample without loop: the envelope of a render
// then shows where in the sample a voice is, so pitch faults show as loudness faults.
Sample DecayingSquare(int frames, int cycle, bool sixteenBit) {
    Sample s;
    s.sixteenBit = sixteenBit;
    for (int i = 0; i < frames; i++) {
        double amp = 26000.0 * (1.0 - 0.9 * i / frames);
        int v = int(std::lround((i % cycle) < cycle / 2 ? amp : -amp));
        s.frames.push_back(sixteenBit ? int16_t(v) : int16_t(v & 0xFF00));
    }
    return s;
}

// A looped sample of any length and loop the format allows, 8- or 16-bit.
Sample RandomSample(Rng& r) {
    bool sixteen = r.Chance(50);
    int frames = r.Range(2, 3000);
    Sample s;
    s.sixteenBit = sixteen;
    int cycle = r.Range(2, 64);
    for (int i = 0; i < frames; i++) {
        int v = ((i % cycle) * 50000 / cycle) - 25000 + (i * 7919 % 4001) - 2000;
        s.frames.push_back(sixteen ? int16_t(v) : int16_t(v & 0xFF00));
    }
    s.loopType = r.Range(0, 2);
    s.loopStart = r.Range(0, frames - 1);
    s.loopLength = r.Range(1, frames - s.loopStart);
    s.volume = r.Range(16, 64);
    s.finetune = r.Range(-128, 127);
    s.pan = r.Range(0, 255);
    s.relNote = r.Range(-12, 12);
    return s;
}

struct Context {
    Builder& b;
    Rng& r;
    int instruments;
};

// Writes one cell of a family at (row, channel): what the family puts into the effect and volume
// columns, beside an occasional note.
using CellFn = void (*)(Context& c, int row, int ch);

const char* const noteNames[] = {"C-3", "E-3", "G-3", "A#3", "C-4", "D-4", "F#4", "A-4", "C-5", "E-5"};

void MaybeNote(Context& c, int row, int ch, int percent) {
    if (row == 0 || c.r.Chance(percent)) {
        const char* n = noteNames[c.r.Next() % (sizeof noteNames / sizeof noteNames[0])];
        c.b.Put(0, row, ch, n, c.r.Range(1, c.instruments), c.r.Chance(50) ? c.r.Range(0x20, 0x50) : 0);
    }
}

void SetFx(Context& c, int row, int ch, int fx, int param) {
    Cell& cell = c.b.m.patterns[0].At(row, ch);
    cell.fx = uint8_t(fx);
    cell.param = uint8_t(param);
}

void SetVol(Context& c, int row, int ch, int vol) { c.b.m.patterns[0].At(row, ch).vol = uint8_t(vol); }

// Parameters of zero often, so that effect memories are used.
int Param(Rng& r) { return r.Chance(30) ? 0 : r.Range(0, 255); }
int Nibble(Rng& r, int sub) { return (sub << 4) | (r.Chance(25) ? 0 : r.Range(0, 15)); }

void Arp(Context& c, int row, int ch) {
    MaybeNote(c, row, ch, 20);
    SetFx(c, row, ch, 0, c.r.Range(0, 255));
}

void Porta(Context& c, int row, int ch) {
    MaybeNote(c, row, ch, 10);
    static const int kinds[] = {1, 2, 1, 2, 3};
    int fx = c.r.Pick(kinds);
    SetFx(c, row, ch, fx, c.r.Chance(30) ? 0 : c.r.Range(0, fx == 3 ? 255 : 40));
}

void Fine(Context& c, int row, int ch) {
    MaybeNote(c, row, ch, 10);
    switch (c.r.Range(0, 5)) {
        case 0: SetFx(c, row, ch, E, Nibble(c.r, exFinePortaUp)); break;
        case 1: SetFx(c, row, ch, E, Nibble(c.r, exFinePortaDown)); break;
        case 2: SetFx(c, row, ch, X, Nibble(c.r, 1)); break;
        case 3: SetFx(c, row, ch, X, Nibble(c.r, 2)); break;
        case 4: SetFx(c, row, ch, c.r.Range(1, 2), c.r.Range(0, 8)); break;
        default: SetFx(c, row, ch, c.r.Chance(50) ? 4 : 0, Param(c.r)); break;
    }
}

void VolSlide(Context& c, int row, int ch) {
    MaybeNote(c, row, ch, 12);
    switch (c.r.Range(0, 4)) {
        case 0:
        case 1: SetFx(c, row, ch, A, Param(c.r)); break;
        case 2: SetFx(c, row, ch, E, Nibble(c.r, exFineVolUp)); break;
        case 3: SetFx(c, row, ch, E, Nibble(c.r, exFineVolDown)); break;
        default: SetFx(c, row, ch, C, c.r.Range(0, 0x50)); break;
    }
    if (c.r.Chance(30)) SetVol(c, row, ch, c.r.Range(0x60, 0x9F));  // slides and fine slides
}

void Global(Context& c, int row, int ch) {
    MaybeNote(c, row, ch, 12);
    if (c.r.Chance(60))
        SetFx(c, row, ch, c.r.Chance(50) ? G : H, c.r.Chance(50) ? Param(c.r) : c.r.Range(0, 0x45));
    else if (c.r.Chance(40))
        SetFx(c, row, ch, A, Param(c.r));
}

void Pan(Context& c, int row, int ch) {
    MaybeNote(c, row, ch, 12);
    switch (c.r.Range(0, 3)) {
        case 0: SetFx(c, row, ch, 8, c.r.Range(0, 255)); break;
        case 1: SetFx(c, row, ch, P, Param(c.r)); break;
        default: break;
    }
    if (c.r.Chance(40)) SetVol(c, row, ch, c.r.Range(0xC0, 0xEF));  // Px, Lx, Rx
}

void VibTrem(Context& c, int row, int ch) {
    MaybeNote(c, row, ch, 12);
    static const int kinds[] = {4, 6, 7, 4, 7};
    static const int waves[] = {0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14};
    switch (c.r.Range(0, 3)) {
        case 0: {  // not waveform 3: the reference player makes it random, FT2 square (fx_waveform3_ft2)
            int wave = c.r.Pick(waves);
            SetFx(c, row, ch, E, (c.r.Chance(50) ? 0x40 : 0x70) | wave);
            break;
        }
        default: SetFx(c, row, ch, c.r.Pick(kinds), Param(c.r)); break;
    }
    if (c.r.Chance(30)) SetVol(c, row, ch, c.r.Range(0xA0, 0xBF));  // Sx, Vx
}

void Retrig(Context& c, int row, int ch) {
    MaybeNote(c, row, ch, 15);
    if (c.r.Chance(50))
        SetFx(c, row, ch, R, Param(c.r));
    else if (c.r.Chance(60))
        SetFx(c, row, ch, E, Nibble(c.r, exRetrig));
    if (c.r.Chance(40)) {
        int v = c.r.Range(0x10, 0xF0);
        SetVol(c, row, ch, v > 0x50 && v < 0x60 ? v - 0x10 : v);  // 0x51..0x5F: players disagree
    }
}

void Finetune(Context& c, int row, int ch) {
    MaybeNote(c, row, ch, 40);
    if (c.r.Chance(50))
        SetFx(c, row, ch, E, Nibble(c.r, exFinetune));
    else if (c.r.Chance(30))
        SetFx(c, row, ch, c.r.Range(0, 4), Param(c.r));
}

void Gliss(Context& c, int row, int ch) {
    MaybeNote(c, row, ch, 20);
    if (c.r.Chance(25))
        SetFx(c, row, ch, E, 0x30 | c.r.Range(0, 1));
    else
        SetFx(c, row, ch, c.r.Chance(70) ? 3 : 5, c.r.Chance(30) ? 0 : c.r.Range(1, 64));
}

void Speed(Context& c, int row, int ch) {
    MaybeNote(c, row, ch, 20);
    if (c.r.Chance(25))
        SetFx(c, row, ch, F, c.r.Chance(10) ? 0 : (c.r.Chance(60) ? c.r.Range(1, 31) : c.r.Range(32, 255)));
    else if (c.r.Chance(40))
        SetFx(c, row, ch, c.r.Range(0, 4), Param(c.r));
}

void PatternDelay(Context& c, int row, int ch) {
    MaybeNote(c, row, ch, 20);
    if (ch == 0 && c.r.Chance(25))
        SetFx(c, row, ch, E, 0xE0 | c.r.Range(0, 4));
    else if (c.r.Chance(60)) {
        static const int kinds[] = {0, 1, 2, 4, A, E, P, R};
        int fx = c.r.Pick(kinds);
        static const int subs[] = {0x10, 0x20, 0x90, 0xA0, 0xB0, 0xC0};
        SetFx(c, row, ch, fx, fx == E ? (c.r.Pick(subs) | c.r.Range(0, 15)) : Param(c.r));
    }
    if (c.r.Chance(30)) SetVol(c, row, ch, c.r.Range(0x60, 0xBF));
}

void SampleFormats(Context& c, int row, int ch) {
    if (row == 0 || c.r.Chance(15)) {
        static const char* const wide[] = {"C-1", "C-2", "G-3", "C-4", "E-5", "C-6", "G-7", "B-7"};
        c.b.Put(0, row, ch, wide[c.r.Next() % 8], c.r.Range(1, c.instruments));
        if (c.r.Chance(20)) SetFx(c, row, ch, 9, c.r.Range(0, 16));
    }
}

void AutoVib(Context& c, int row, int ch) {
    MaybeNote(c, row, ch, 8);
    if (c.r.Chance(10)) c.b.Put(0, row, ch, "off");
    if (c.r.Chance(20)) SetFx(c, row, ch, c.r.Range(1, 4), Param(c.r));
}

struct Family {
    const char* name;
    CellFn cell;
    bool oddSpeeds;      // any speed 1..16 instead of 3..8
    int amiga;           // percent of modules on the Amiga frequency table
    bool randomSamples;  // any sample format and loop
    bool autoVibrato;    // random auto-vibrato on the instruments
};

const Family families[] = {
    {"arp", Arp, true, 40, false, false},           {"porta", Porta, false, 40, false, false},
    {"fine", Fine, false, 40, false, false},        {"volslide", VolSlide, true, 0, false, false},
    {"global", Global, true, 0, false, false},      {"pan", Pan, false, 0, false, false},
    {"vibtrem", VibTrem, true, 40, false, false},   {"retrig", Retrig, true, 0, false, false},
    {"finetune", Finetune, false, 40, true, false}, {"gliss", Gliss, false, 40, false, false},
    {"speed", Speed, true, 0, false, false},        {"patdelay", PatternDelay, true, 0, false, false},
    {"amiga", Fine, false, 100, false, false},      {"samples", SampleFormats, false, 40, true, false},
    {"autovib", AutoVib, false, 40, false, true},
};

Module Make(const Family& f, uint32_t seed, int index) {
    uint32_t mix = seed ^ (uint32_t(index) * 0x9E3779B9u);
    for (const char* n = f.name; *n; n++) mix = (mix ^ uint8_t(*n)) * 16777619u;
    Rng r(mix);
    Builder b(f.name, 1, 32);
    b.m.speed = f.oddSpeeds ? r.Range(1, 16) : r.Range(3, 8);
    b.m.bpm = r.Range(100, 180);
    b.m.linear = !r.Chance(f.amiga);
    int instruments = r.Range(1, 3);
    for (int i = 0; i < instruments; i++) {
        Instrument ins = f.randomSamples ? Plain(RandomSample(r))
                                         : Plain(r.Chance(50) ? DecayingSquare(60000, r.Range(16, 64), r.Chance(50))
                                                              : SquareLoop(32, 20000));
        if (f.autoVibrato) {
            ins.vibType = r.Range(0, 3);
            ins.vibSweep = r.Chance(30) ? 0 : r.Range(0, 255);
            ins.vibDepth = r.Range(0, 15);
            ins.vibRate = r.Range(0, 63);
            ins.fadeout = r.Range(0, 0x800);
        }
        if (!f.randomSamples) {
            ins.samples[0].finetune = r.Chance(50) ? 0 : r.Range(-128, 127);
            ins.samples[0].pan = r.Range(0, 255);
        }
        b.Add(ins);
    }
    Context c{b, r, instruments};
    int used = r.Range(1, 3);
    for (int ch = 0; ch < used; ch++)
        for (int row = 0; row < 32; row++) f.cell(c, row, ch);
    return b.m;
}

}  // namespace

std::vector<std::string> RandomFamilies() {
    std::vector<std::string> names;
    for (const Family& f : families) names.push_back(f.name);
    return names;
}

std::vector<NamedModule> RandomModules(const std::string& family, uint32_t seed, int count) {
    std::vector<NamedModule> out;
    for (const Family& f : families) {
        if (family != f.name) continue;
        for (int i = 0; i < count; i++)
            out.push_back({family + "_" + std::to_string(seed) + "_" + std::to_string(i), Make(f, seed, i)});
    }
    return out;
}

}  // namespace xmtests
