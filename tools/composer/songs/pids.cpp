// "pixo is doing something": quirky. C major with borrowed chords at 132 BPM; the A part
// limps along in 7/8 with a toy piano, the B part falls back into 4/4 with a whistle, and
// springs go boing in the intro and the break.
#include "tools/composer/score.h"
#include "tools/composer/songs/songs.h"
#include "tools/composer/songs/voices.h"

namespace composer {

namespace {

enum { kick = 1, clap, hat, blip, rubber, pluck, toy, whistle, spring };
enum { drums = 0, low = 1, mid = 2, high = 3 };

constexpr int bar7 = 14;  // rows in a bar of 7/8
constexpr int bar4 = 16;

std::vector<Instrument> Instruments() {
    std::vector<Instrument> v;
    v.push_back(OneShot("box kick", Kick(drumRate, 0.22, 140, 60, 0.02, 0.3), 0.9, false, 50, 128));
    v.push_back(OneShot("flat clap", Clap(drumRate, 0.2, 61), 0.85, false, 40, 120));
    v.push_back(OneShot("tin hat", Hat(hatRate, 0.05, 0.015, 67), 0.6, true, 22, 80));

    Instrument b = Looped("blip", SquareCycle(32, 9, 0.8), 32, 0.7, 26, 190);
    Envelope(b, {{0, 64}, {2, 20}, {4, 0}}, -1, 0);
    v.push_back(b);

    Instrument r = Looped("rubber bass", PulseCycle(64, 16, 0.3), 64, 0.85, 44, 128);
    Envelope(r, {{0, 64}, {4, 46}, {24, 36}}, 2, 0x500);
    v.push_back(r);

    v.push_back(OneShot("pizzicato", Pluck(drumRate, 0.45, drumRate / 64, 0.994, 71), 0.85, false, 32, 176));
    v.push_back(OneShot("toy piano", Mallet(drumRate, 0.6, drumRate / 64, 1.0), 0.85, false, 38, 96));

    Instrument w = Looped("whistle", Additive(32, {1.0, 0.06, 0.02}), 32, 0.8, 34, 150);
    Envelope(w, {{0, 0}, {3, 64}, {12, 56}}, 2, 0x400);
    v.push_back(w);

    Instrument s = Looped("spring", Additive(32, {1.0, 0.0, 0.3}), 32, 0.8, 36, 64);
    Envelope(s, {{0, 64}, {10, 40}, {30, 0}}, -1, 0);
    v.push_back(s);
    return v;
}

Kit MakeKit() {
    Kit k;
    k.Set('k', kick);
    k.Set('c', clap);
    k.Set('h', hat);
    k.Set('H', hat, 34);
    k.Set('b', blip, 0, NoteNumber("c6"));
    k.Set('p', blip, 0, NoteNumber("g6"));
    return k;
}

const char* const chordsA = "C Ab F G";
const char* const chordsB = "Eb Ab Db G7";

// 7/8 grouped 2 + 2 + 3 eighths.
const char* const beat7 = "k...c...k..kc.";
const char* const hats7 = "h.h.h.h.h.hhh.";
const char* const beat4 = "k...c..kk.k.c..p";

const char* const toyA1 = "e5 g5 c6 . b5 g5 e5 | eb5 . c5 ab4 . c5 eb5 | f5 a5 c6 . a5 f5 . | g5 . b5 d6 . b5 .";
const char* const toyA2 = "e5 g5 c6 . e6 . d6 | c6 . ab5 . eb5 . c5 | f5 . a5 . c6 f6 . | g5 . d5 . b4 . g4";
const char* const whistleB1 =
    "bb5 . g5 . eb5 . bb4 . | c5 . eb5 . ab5 . . . | f5 . ab5 . db6 . c6 . | b5 . g5 . f5 . d5 .";
const char* const whistleB2 =
    "g5 bb5 eb6 . d6 . bb5 . | ab5 . c6 . eb6 . c6 . | db6 . . ab5 . f5 . . | d5 . f5 . g5 . b5 .";

LineStyle Eighths(int vibrato = 0) {
    LineStyle s;
    s.step = 2;
    s.vibrato = vibrato;
    s.vibratoDelay = 2;
    s.porta = 0x18;
    return s;
}

// A spring: the note, then the pitch falls (down > 0) or rises.
void Boing(Pattern& p, int row, const char* note, int rows, int down, int up) {
    Cell& c = p.At(row, high);
    c.note = static_cast<uint8_t>(NoteNumber(note));
    c.instrument = spring;
    for (int r = row + 1; r < row + rows && r < p.rows; ++r)
        SetEffect(p, r, high, down ? fxPortaDown : fxPortaUp, down ? down : up);
}

Pattern SevenEight(const char* tune, const char* arp) {
    Pattern p(4 * bar7);
    const Kit kit = MakeKit();
    Drums(p, drums, kit, beat7);
    const std::vector<Chord> prog = Progression(chordsA);
    Line(p, low, rubber, "c2 . . . g2 . c3 | ab1 . . . eb2 . ab2 | f1 . . . c2 . /f2 | g1 . . . d2 . /b1", Eighths());
    ChordFigure(p, mid, pluck, prog, bar7, arp, 4, 36);
    Line(p, high, toy, tune, Eighths());
    return p;
}

Pattern FourFour(const char* tune, bool fill) {
    Pattern p(4 * bar4);
    const Kit kit = MakeKit();
    Drums(p, drums, kit, beat4, 0, fill ? 48 : 64);
    if (fill) Drums(p, drums, kit, "k.c.k.c.ccc.pbpb", 48, 16);
    const std::vector<Chord> prog = Progression(chordsB);
    ChordFigure(p, low, rubber, prog, bar4, "0...0.3.0...2.1.", 2);
    ChordFigure(p, mid, pluck, prog, bar4, "..0...1...2...1.", 4, 34);
    Line(p, high, whistle, tune, Eighths(0x52));
    return p;
}

Pattern Intro() {
    Pattern p(4 * bar7);
    const Kit kit = MakeKit();
    Drums(p, drums, kit, "b.....p.b.....b.....p.b...p.b.....p.b.....bpbpbp");
    ChordFigure(p, mid, pluck, Progression("C C G G"), bar7, "0.1.2.3.2.1...", 4, 36);
    Boing(p, 0, "c5", 6, 0x0C, 0);
    Boing(p, 14, "g4", 6, 0, 0x0C);
    Boing(p, 28, "c5", 6, 0x0C, 0);
    Boing(p, 42, "g4", 14, 0, 0x06);
    return p;
}

// The break: only the bass, the clap and the springs argue with each other.
Pattern Break() {
    Pattern p(4 * bar7);
    const Kit kit = MakeKit();
    Drums(p, drums, kit, "....c.....c.c.");
    Line(p, low, rubber, "c2 . . . g2 . c3 | ab1 . . . eb2 . ab2 | f1 . . . c2 . /f2 | g1 . . . d2 . /b1", Eighths());
    Boing(p, 0, "e5", 4, 0x10, 0);
    Boing(p, 8, "c5", 6, 0, 0x08);
    Boing(p, 14, "eb5", 4, 0x10, 0);
    Boing(p, 22, "ab4", 6, 0, 0x08);
    Boing(p, 28, "a5", 4, 0x10, 0);
    Boing(p, 36, "f4", 6, 0, 0x08);
    Boing(p, 42, "g5", 14, 0x06, 0);
    return p;
}

}  // namespace

Module PixoSomething() {
    Module m;
    m.name = "odd little errands";
    m.speed = 6;
    m.bpm = 132;
    m.instruments = Instruments();
    m.patterns.push_back(Intro());                              // 0
    m.patterns.push_back(SevenEight(toyA1, "0.1.2.0.1.2.1."));  // 1
    m.patterns.push_back(SevenEight(toyA2, "0.1.2.0.1.2.1."));  // 2
    m.patterns.push_back(FourFour(whistleB1, false));           // 3
    m.patterns.push_back(FourFour(whistleB2, true));            // 4
    m.patterns.push_back(Break());                              // 5
    m.patterns.push_back(SevenEight(toyA1, "2.1.0.3.2.1.0."));  // 6
    m.patterns.push_back(SevenEight(toyA2, "3.2.1.2.3.4.3."));  // 7
    m.orders = {0, 1, 2, 3, 4, 5, 6, 7, 3, 4};
    m.restart = 1;
    MixLevel(m, 1.6);
    return m;
}

}  // namespace composer
