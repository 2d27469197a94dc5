// "kobb is building": mechanical and percussive. E minor at 120 BPM; a clockwork bass cut
// short on every note, nail hats and anvil clanks, a square riff and a drill lead.
#include "tools/composer/score.h"
#include "tools/composer/songs/songs.h"
#include "tools/composer/songs/voices.h"

namespace composer {

namespace {

enum { kick = 1, snare, hat, anvil, hammer, bass, stab, drill };
enum { beat = 0, metal = 1, low = 2, lead = 3 };

std::vector<Instrument> Instruments() {
    std::vector<Instrument> v;
    v.push_back(OneShot("brick kick", Kick(drumRate, 0.3, 170, 50, 0.018, 0.5), 0.95, false, 56, 128));
    v.push_back(OneShot("plank snare", Snare(drumRate, 0.2, 190, 0.6, 3), 0.85, false, 44, 128));
    v.push_back(OneShot("nail hat", Hat(hatRate, 0.045, 0.01, 5), 0.7, true, 26, 176));
    v.push_back(OneShot("anvil", Metal(drumRate, 0.35, 392, 9), 0.75, false, 30, 84));
    v.push_back(OneShot("mallet thud", Tom(drumRate, 0.25, 230, 85), 0.9, false, 44, 100));

    Instrument b = Looped("gear bass", SquareCycle(64, 15, 0.85), 64, 0.85, 44, 128);
    Envelope(b, {{0, 64}, {6, 44}, {40, 34}}, 2, 0x600);
    v.push_back(b);

    Instrument s = Looped("steel stab", PulseCycle(32, 14, 0.5), 32, 0.8, 30, 164);
    Envelope(s, {{0, 64}, {3, 40}, {12, 0}}, -1, 0);
    v.push_back(s);

    Instrument d = Looped("drill lead", PulseCycle(32, 12, 0.25), 32, 0.8, 34, 150);
    Envelope(d, {{0, 64}, {5, 50}, {30, 40}}, 2, 0x500);
    v.push_back(d);
    return v;
}

Kit MakeKit() {
    Kit k;
    k.Set('k', kick);
    k.Set('s', snare);
    k.Set('g', snare, 20);
    k.Set('h', hat);
    k.Set('H', hat, 40);
    k.Set('a', anvil);
    k.Set('A', anvil, 44);
    k.Set('m', hammer);
    k.Set('n', hammer, 44, 44);  // lower thud, G-3
    k.Set('o', hammer, 44, 40);  // D#-3
    return k;
}

const char* const chordsA1 = "Em Em C D";
const char* const chordsA2 = "Em Em C B7";
const char* const chordsB1 = "Am C D Em";
const char* const chordsB2 = "Am C B7 B7";

const char* const beatA = "k...s...k.k.s...";
const char* const beatB = "k...s..kk.k.s..k";
const char* const fill = "k...s...k.k.s.k.k.s.s.k.s.ssssss";
const char* const metalA = "h.hah.h.h.hah.hH";
const char* const metalB = "hhahhhahhhahhAhh";

const char* const bassFigure = "0.0030.00.0.3.0.";
const char* const riffFigure = "0.2.3.2.0.2.1.2.";

const char* const leadB1 = "a4 . c5 a4 e5 . d5 c5 | e5 . g5 e5 c5 . g4 . | f#5 . e5 d5 a4 . d5 . | e5 . . b4 e5 . g5 .";
const char* const leadB2 =
    "a5 . g5 e5 a5 . g5 e5 | g5 . e5 c5 d5 . e5 . | f#5 . d#5 . b4 . f#5 . | d#5 . f#5 . b5 . ^ .";

LineStyle LeadStyle() {
    LineStyle s;
    s.step = 2;
    return s;
}

void Bass(Pattern& p, const char* chords) {
    ChordFigure(p, low, bass, Progression(chords), 16, bassFigure, 2);
    CutNotes(p, low, 3);
}

void Riff(Pattern& p, const char* chords, int volume) {
    ChordFigure(p, lead, stab, Progression(chords), 16, riffFigure, 4, volume);
}

Pattern Intro() {
    Pattern p(64);
    const Kit kit = MakeKit();
    Drums(p, beat, kit, "k...............k.......k.......", 0, 32);
    Drums(p, beat, kit, "k...k...k...k...k...k...k.k.kkkk", 32, 32);
    Drums(p, metal, kit, "a.......a.......a.......a...a.a.", 0, 32);
    Drums(p, metal, kit, metalA, 32, 32);
    ChordFigure(p, low, bass, Progression("Em Em"), 16, bassFigure, 2, 0, 32);
    CutNotes(p, low, 3);
    return p;
}

Pattern Groove(const char* chords, const char* beatText, const char* metalText, bool riff, bool endFill) {
    Pattern p(64);
    const Kit kit = MakeKit();
    Drums(p, beat, kit, beatText, 0, endFill ? 32 : 64);
    if (endFill) Drums(p, beat, kit, fill, 32, 32);
    Drums(p, metal, kit, metalText);
    Bass(p, chords);
    if (riff) Riff(p, chords, 36);
    return p;
}

Pattern Lead(const char* chords, const char* tune, bool endFill) {
    Pattern p = Groove(chords, beatB, metalB, false, endFill);
    Line(p, lead, drill, tune, LeadStyle());
    CutNotes(p, lead, 5);
    return p;
}

// The break: the beat drops to thuds, the anvil rings out the chords.
Pattern Break() {
    Pattern p(64);
    const Kit kit = MakeKit();
    Drums(p, beat, kit, "m.....n...m..o..m.....n...m.mnoo", 0, 64);
    ChordFigure(p, metal, anvil, Progression("Em C Am B7"), 16, "0..1..2...1..2..", 3, 34);
    ChordFigure(p, low, bass, Progression("Em C Am B7"), 16, "0.......^.......", 2);
    return p;
}

}  // namespace

Module KobbBuilding() {
    Module m;
    m.name = "scaffold works";
    m.speed = 6;
    m.bpm = 120;
    m.instruments = Instruments();
    m.patterns.push_back(Intro());
    m.patterns.push_back(Groove(chordsA1, beatA, metalA, false, false));
    m.patterns.push_back(Groove(chordsA2, beatA, metalA, true, true));
    m.patterns.push_back(Lead(chordsB1, leadB1, false));
    m.patterns.push_back(Lead(chordsB2, leadB2, true));
    m.patterns.push_back(Break());
    m.patterns.push_back(Groove(chordsA1, beatB, metalB, true, false));
    m.orders = {0, 1, 2, 3, 4, 5, 6, 2, 3, 4};
    m.restart = 1;
    MixLevel(m, 1.6);
    return m;
}

}  // namespace composer
