// "vilmar is motorbiking": fast and driving. A minor at 160 BPM; an engine that revs in the
// intro and the break, octave bass in eighths, power-chord chugs and a saw lead.
#include "tools/composer/score.h"
#include "tools/composer/songs/songs.h"
#include "tools/composer/songs/voices.h"

namespace composer {

namespace {

enum { kick = 1, snare, hat, openHat, engine, bass, power, lead };
enum { drums = 0, low = 1, chug = 2, top = 3 };

std::vector<Instrument> Instruments() {
    std::vector<Instrument> v;
    v.push_back(OneShot("tarmac kick", Kick(drumRate, 0.25, 200, 55, 0.015, 0.6), 0.95, false, 56, 128));
    v.push_back(OneShot("spark snare", Snare(drumRate, 0.22, 220, 0.7, 21), 0.9, false, 48, 128));
    v.push_back(OneShot("spoke hat", Hat(hatRate, 0.05, 0.012, 23), 0.7, true, 26, 168));
    v.push_back(OneShot("wind hat", Hat(hatRate, 0.25, 0.08, 29), 0.6, true, 24, 96));

    Instrument e = Looped("two stroke", SawCycle(128, 40, 0.97), 128, 0.75, 36, 128);
    Envelope(e, {{0, 64}, {10, 56}}, 1, 0x300);
    v.push_back(e);

    Instrument b = Looped("piston bass", SawCycle(64, 18, 0.88), 64, 0.85, 44, 128);
    Envelope(b, {{0, 64}, {8, 46}, {30, 40}}, 2, 0x800);
    v.push_back(b);

    // Root, fifth and octave as 2, 3 and 4 periods in 64 frames.
    Instrument p = Looped("gear chug", ChordLoop(64, {2, 3, 4}, 5), 32, 0.8, 30, 88);
    Envelope(p, {{0, 64}, {4, 48}, {20, 36}}, 2, 0x800);
    v.push_back(p);

    Instrument l = Looped("throttle lead", SawCycle(32, 14, 0.9), 32, 0.8, 34, 170);
    Envelope(l, {{0, 40}, {2, 64}, {12, 52}}, 2, 0x400);
    v.push_back(l);
    return v;
}

Kit MakeKit() {
    Kit k;
    k.Set('k', kick);
    k.Set('s', snare);
    k.Set('g', snare, 22);
    k.Set('h', hat);
    k.Set('o', openHat);
    return k;
}

const char* const chordsA1 = "Am F G Em";
const char* const chordsA2 = "Am F C G";
const char* const chordsB1 = "Dm Am F G";
const char* const chordsB2 = "Dm Am E E";

const char* const beatA = "k.h.s.h.k.hks.h.k.h.s.h.k.h.s.hs";
const char* const beatB = "k.o.s.o.k.oks.o.k.o.s.o.k.oks.ss";
const char* const fill = "k.h.s.h.k.hks.h.k.s.s.s.ssssssss";

const char* const leadA1 = "e5 . a5 . b5 c6 b5 a5 | a5 . . . f5 . a5 . | g5 . b5 . d6 . c6 b5 | b5 . . . . . e5 .";
const char* const leadA2 = "e5 . a5 . b5 c6 d6 e6 | c6 . . . a5 . f5 . | g5 . c6 . e6 . d6 c6 | d6 . . . b5 . g5 .";
const char* const leadB1 = "f5 . a5 . d6 . . c6 | c6 . a5 . e5 . . . | f5 . a5 . c6 . f6 . | e6 . d6 . b5 . g5 .";
const char* const leadB2 = "d6 . c6 . a5 . f5 . | e5 . a5 . c6 . e6 . | g#5 . b5 . e6 . d6 . | b5 . . . g#5 . e5 .";

LineStyle LeadStyle() {
    LineStyle s;
    s.step = 2;
    s.vibrato = 0x62;
    s.vibratoDelay = 2;
    return s;
}

// One rev of the engine: a note and a rising slide, `rows` long.
void Rev(Pattern& p, int channel, int row, int rows, int note, int slide) {
    Cell& c = p.At(row, channel);
    c.note = static_cast<uint8_t>(note);
    c.instrument = engine;
    for (int r = row + 1; r < row + rows && r < p.rows; ++r) SetEffect(p, r, channel, fxPortaUp, slide);
}

// A gear change: the revs drop.
void Shift(Pattern& p, int channel, int row, int rows, int slide) {
    for (int r = row; r < row + rows && r < p.rows; ++r) SetEffect(p, r, channel, fxPortaDown, slide);
}

Pattern Band(const char* chords, const char* beat, bool endFill) {
    Pattern p(64);
    const Kit kit = MakeKit();
    Drums(p, drums, kit, beat, 0, endFill ? 48 : 64);
    if (endFill) Drums(p, drums, kit, fill, 48, 16);
    const std::vector<Chord> prog = Progression(chords);
    ChordFigure(p, low, bass, prog, 16, "0.3.0.3.0.3.0.33", 2);
    ChordFigure(p, chug, power, prog, 16, "0.0.0.0.0.0.0.0.", 3);
    CutNotes(p, chug, 3);
    // Coming round from the end, the lead's last note must not hang on into the band part.
    p.At(0, top).note = keyOff;
    return p;
}

Pattern WithLead(const char* chords, const char* beat, const char* tune, bool endFill) {
    Pattern p = Band(chords, beat, endFill);
    Line(p, top, lead, tune, LeadStyle());
    return p;
}

Pattern Intro() {
    Pattern p(64);
    Rev(p, top, 0, 8, NoteNumber("a2"), 0x08);
    Shift(p, top, 8, 4, 0x10);
    Rev(p, top, 12, 8, NoteNumber("a2"), 0x0C);
    Shift(p, top, 20, 4, 0x10);
    Rev(p, top, 24, 24, NoteNumber("a2"), 0x05);
    p.At(48, top).note = keyOff;
    const Kit kit = MakeKit();
    Drums(p, drums, kit, "h...h...h...h...h.h.h.h.hhhhhhhh", 0, 32);
    Drums(p, drums, kit, "k.h.k.h.k.h.k.h.k.h.k.h.k.s.s.ss", 32, 32);
    ChordFigure(p, low, bass, Progression("Am Am"), 16, "0.3.0.3.0.3.0.33", 2, 0, 32);
    return p;
}

// The break: just the engine and the bass on the open road, then the drums roll back in.
Pattern Break() {
    Pattern p(64);
    ChordFigure(p, low, bass, Progression("F G Am E"), 16, "0.......0...0.3.", 2);
    Rev(p, top, 0, 12, NoteNumber("a2"), 0x06);
    Shift(p, top, 12, 4, 0x0C);
    Rev(p, top, 16, 12, NoteNumber("c3"), 0x06);
    Shift(p, top, 28, 4, 0x0C);
    Rev(p, top, 32, 16, NoteNumber("a2"), 0x08);
    p.At(48, top).note = keyOff;
    const Kit kit = MakeKit();
    Drums(p, drums, kit, "h...h...h...h...", 0, 32);
    Drums(p, drums, kit, "k...k...k...k.k.k.s.k.s.k.s.ssss", 32, 32);
    ChordFigure(p, chug, power, Progression("Am E"), 16, "0...0...0.0.0000", 3, 0, 32);
    CutNotes(p, chug, 3);
    return p;
}

}  // namespace

Module VilmarBiking() {
    Module m;
    m.name = "open throttle";
    m.speed = 6;
    m.bpm = 160;
    m.instruments = Instruments();
    m.patterns.push_back(Intro());                                   // 0
    m.patterns.push_back(Band(chordsA1, beatA, false));              // 1
    m.patterns.push_back(Band(chordsA2, beatA, true));               // 2
    m.patterns.push_back(WithLead(chordsA1, beatA, leadA1, false));  // 3
    m.patterns.push_back(WithLead(chordsA2, beatA, leadA2, true));   // 4
    m.patterns.push_back(WithLead(chordsB1, beatB, leadB1, false));  // 5
    m.patterns.push_back(WithLead(chordsB2, beatB, leadB2, true));   // 6
    m.patterns.push_back(Break());                                   // 7
    m.orders = {0, 1, 2, 3, 4, 5, 6, 7, 3, 4, 5, 6};
    m.restart = 1;
    MixLevel(m, 1.6);
    return m;
}

}  // namespace composer
