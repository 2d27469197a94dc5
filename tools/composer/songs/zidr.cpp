// "zaffa is drawing": calm and melodic. F major at an easy 100 BPM; a soft flute over warm
// chords, a mallet in the intro and the break.
#include "tools/composer/score.h"
#include "tools/composer/songs/songs.h"
#include "tools/composer/songs/voices.h"

namespace composer {

namespace {

enum { kick = 1, brush, hat, bass, padMajor, padMinor, flute, mallet };
enum { drums = 0, low = 1, mid = 2, high = 3 };

std::vector<Instrument> Instruments() {
    std::vector<Instrument> v;
    v.push_back(OneShot("cushion kick", Kick(drumRate, 0.35, 110, 45, 0.03, 0.1), 0.9, false, 50, 128));
    v.push_back(OneShot("paper brush", Snare(drumRate, 0.22, 210, 0.85, 7), 0.7, false, 34, 112));
    v.push_back(OneShot("pencil tick", Hat(hatRate, 0.06, 0.018, 11), 0.6, true, 22, 150));

    Instrument b = Looped("felt bass", Additive(128, {1.0, 0.35, 0.12, 0.06, 0.03}), 128, 0.9, 52, 128);
    Envelope(b, {{0, 64}, {6, 54}, {40, 44}}, 2, 0x280);
    v.push_back(b);

    Instrument maj = Looped("wash major", ChordLoop(256, {8, 10, 12}, 3), 32, 0.8, 30, 104, true);
    Envelope(maj, {{0, 0}, {20, 52}, {44, 44}}, 2, 0x140);
    v.push_back(maj);
    Instrument min = Looped("wash minor", ChordLoop(320, {10, 12, 15}, 3), 32, 0.8, 30, 104, true);
    Envelope(min, {{0, 0}, {20, 52}, {44, 44}}, 2, 0x140);
    v.push_back(min);

    Instrument f = Looped("quiet flute", Additive(64, {1.0, 0.28, 0.1, 0.04}), 64, 0.85, 40, 152);
    Envelope(f, {{0, 0}, {4, 64}, {14, 54}}, 2, 0x300);
    v.push_back(f);

    v.push_back(OneShot("wood mallet", Mallet(drumRate, 0.7, drumRate / 64, 0.45), 0.85, false, 34, 88));
    return v;
}

Kit MakeKit() {
    Kit k;
    k.Set('k', kick);
    k.Set('s', brush);
    k.Set('g', brush, 14);
    k.Set('h', hat);
    k.Set('H', hat, 34);
    return k;
}

const char* const chordsA1 = "F Dm Bb C";
const char* const chordsA2 = "F Am Bb C";
const char* const chordsB1 = "Dm Bb F C";
const char* const chordsB2 = "Dm Gm Bb C";

const char* const tuneA1 = "c5 . . a4 c5 . f5 . | e5 . d5 . . . a4 . | d5 . . c5 bb4 . d5 . | c5 . . . . . ^ .";
const char* const tuneA2 = "c5 . . a4 c5 . f5 . | g5 . e5 . . . c5 . | d5 . f5 . bb5 . a5 g5 | g5 . . . . . ^ .";
const char* const tuneB1 = "f5 . e5 d5 . . a4 . | bb4 . d5 . f5 . . . | a5 . g5 . f5 . . e5 | g5 . . . . . ^ .";
const char* const tuneB2 = "f5 . e5 d5 . . a5 . | g5 . f5 . d5 . bb4 . | d5 . . f5 . . d5 . | e5 . . . g5 . . .";
const char* const tuneA3 = "c5 . d5 a4 c5 . f5 g5 | a5 . g5 f5 e5 . d5 . | d5 . c5 bb4 a4 . bb4 d5 | c5 . . . . . ^ .";
const char* const tuneA4 = "c5 . . a4 c5 . f5 . | g5 . a5 g5 e5 . c5 . | d5 . f5 . bb5 . a5 g5 | f5 . e5 . g5 . ^ .";

const char* const grooveA = "k...h...s...h.h.k.h.k...s...h.hh";
const char* const grooveB = "k...h.h.s...h...k.k.h...s.g.h.h.";
const char* const fillA = "k...h...s...h.h.k.h.k...s.g.s.ss";
const char* const fillB = "k...h.h.s...h...k...s.g.s.s.sHsH";

LineStyle FluteStyle() {
    LineStyle s;
    s.step = 2;
    s.vibrato = 0x33;
    s.vibratoDelay = 3;
    return s;
}

// The band: drums, bass, chord wash and the flute tune.
Pattern Full(const char* chords, const char* tune, const char* groove, const char* fill, const char* bassFigure) {
    Pattern p(64);
    const Kit kit = MakeKit();
    Drums(p, drums, kit, groove, 0, 32);
    Drums(p, drums, kit, fill, 32, 32);
    const std::vector<Chord> prog = Progression(chords);
    ChordFigure(p, low, bass, prog, 16, bassFigure, 2);
    PadChords(p, mid, padMajor, padMinor, prog, 16, 3);
    Line(p, high, flute, tune, FluteStyle());
    return p;
}

Pattern Intro() {
    Pattern p(64);
    const std::vector<Chord> prog = Progression(chordsA1);
    PadChords(p, mid, padMajor, padMinor, prog, 16, 3, 24);
    ChordFigure(p, high, mallet, prog, 16, "0.1.2.3.2.1.2.1.", 4, 36);
    ChordFigure(p, low, bass, Progression("F F Bb C"), 16, "0...............", 2, 40);
    Drums(p, drums, MakeKit(), "h...h...h...h.h.h.h.h.hhH.H.HHHH", 32, 32);
    return p;
}

// The break: the mallet takes the tune an octave up, the bass only marks the bars.
Pattern Break() {
    Pattern p(64);
    const std::vector<Chord> prog = Progression(chordsA1);
    PadChords(p, mid, padMajor, padMinor, prog, 16, 3, 26);
    ChordFigure(p, low, bass, prog, 16, "0...............", 2, 44);
    LineStyle s;
    s.step = 2;
    s.transpose = 12;
    s.volume = 40;
    Line(p, high, mallet, tuneA1, s);
    Drums(p, drums, MakeKit(), "g.......g.......g.......g.g.g.gg", 32, 32);
    return p;
}

// Second time round the mallet arpeggiates in place of the wash.
Pattern Arpeggiated(const char* chords, const char* tune, const char* groove, const char* fill) {
    Pattern p = Full(chords, tune, groove, fill, "0.....0.2.....1.");
    for (int r = 0; r < p.rows; ++r) p.At(r, mid) = Cell{};
    ChordFigure(p, mid, mallet, Progression(chords), 16, "0.2.1.3.2.1.2.3.", 4, 28);
    return p;
}

}  // namespace

Module ZaffaDrawing() {
    Module m;
    m.name = "sketching in f";
    m.speed = 6;
    m.bpm = 100;
    m.instruments = Instruments();
    m.patterns.push_back(Intro());
    m.patterns.push_back(Full(chordsA1, tuneA1, grooveA, grooveA, "0.......2...3..."));
    m.patterns.push_back(Full(chordsA2, tuneA2, grooveA, fillA, "0.......2...3..."));
    m.patterns.push_back(Full(chordsB1, tuneB1, grooveB, grooveB, "0.....0.2.....1."));
    m.patterns.push_back(Full(chordsB2, tuneB2, grooveB, fillB, "0.....0.2.....1."));
    m.patterns.push_back(Break());
    m.patterns.push_back(Arpeggiated(chordsA1, tuneA3, grooveA, grooveA));
    m.patterns.push_back(Arpeggiated(chordsA2, tuneA4, grooveA, fillA));
    m.patterns.push_back(Full(chordsB1, tuneB1, grooveB, grooveB, "0.2.0...2...1.3."));
    m.patterns.push_back(Full(chordsB2, tuneB2, grooveB, fillB, "0.2.0...2...1.3."));
    m.orders = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
    m.restart = 1;
    MixLevel(m, 1.6);
    return m;
}

}  // namespace composer
