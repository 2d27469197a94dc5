// "drumel is tracking": a busy breakbeat showpiece. F minor at 163 BPM; a one-bar break
// rendered into one sample and chopped with sample offsets, 32nd-note fills at double speed,
// a sliding sub bass, chords and a tracker bleep lead.
#include "tools/composer/score.h"
#include "tools/composer/songs/songs.h"
#include "tools/composer/songs/voices.h"

#include <string>

namespace composer {

namespace {

enum { breakLoop = 1, kick, snare, hat, openHat, sub, padMajor, padMinor, bleep };
enum { kit = 0, chops = 1, low = 2, top = 3 };  // global effects go in channel 0

// At 163 BPM one sixteenth lasts 1539 frames of the loop's 16726 Hz: slices of 6 x 256
// frames line up with the rows, so a 9xx of 6 * slice starts that slice.
constexpr int sliceFrames = 1536;
constexpr int sliceOffset = sliceFrames / 256;

std::vector<double> BreakLoop() {
    const std::vector<double> k = Kick(drumRate, 0.28, 180, 50, 0.02, 0.5);
    const std::vector<double> s = Snare(drumRate, 0.2, 200, 0.7, 31);
    const std::vector<double> h = Hat(drumRate, 0.05, 0.012, 37);
    const std::vector<double> o = Hat(drumRate, 0.16, 0.06, 41);
    std::vector<double> mix(16 * sliceFrames, 0.0);
    const double kicks[16] = {1.0, 0, 0.7, 0, 0, 0, 0, 0, 0, 0, 0.9, 0.5, 0, 0, 0, 0};
    const double snares[16] = {0, 0, 0, 0, 1.0, 0, 0, 0.3, 0, 0.28, 0, 0, 1.0, 0, 0, 0.38};
    for (int step = 0; step < 16; ++step) {
        const int at = step * sliceFrames;
        if (kicks[step] > 0) MixInto(mix, k, at, kicks[step]);
        if (snares[step] > 0) MixInto(mix, s, at, snares[step] * 0.8);
        if (step == 14)
            MixInto(mix, o, at, 0.3);
        else
            MixInto(mix, h, at, step % 2 ? 0.1 : 0.22);
    }
    mix.resize(16 * sliceFrames);
    Normalize(mix);
    return mix;
}

std::vector<Instrument> Instruments() {
    std::vector<Instrument> v;
    v.push_back(OneShot("dusty break", BreakLoop(), 0.95, false, 50, 128));
    v.push_back(OneShot("sub kick", Kick(drumRate, 0.3, 150, 45, 0.025, 0.3), 0.9, false, 44, 128));
    v.push_back(OneShot("crack snare", Snare(drumRate, 0.18, 240, 0.75, 43), 0.85, false, 38, 140));
    v.push_back(OneShot("tick hat", Hat(hatRate, 0.04, 0.01, 47), 0.65, true, 22, 184));
    v.push_back(OneShot("sizzle hat", Hat(hatRate, 0.2, 0.07, 53), 0.6, true, 20, 72));

    Instrument b = Looped("deep sub", Additive(128, {1.0, 0.5, 0.3, 0.18, 0.1, 0.05}), 128, 0.9, 50, 128);
    Envelope(b, {{0, 64}, {10, 52}, {60, 46}}, 2, 0x300);
    v.push_back(b);

    Instrument maj = Looped("glass major", ChordLoop(256, {8, 10, 12}, 4), 32, 0.8, 24, 150, true);
    Envelope(maj, {{0, 0}, {6, 56}, {30, 40}}, 2, 0x200);
    v.push_back(maj);
    Instrument min = Looped("glass minor", ChordLoop(320, {10, 12, 15}, 4), 32, 0.8, 24, 150, true);
    Envelope(min, {{0, 0}, {6, 56}, {30, 40}}, 2, 0x200);
    v.push_back(min);

    Instrument l = Looped("cursor bleep", SquareCycle(32, 11, 0.9), 32, 0.75, 32, 100);
    Envelope(l, {{0, 64}, {4, 50}, {24, 40}}, 2, 0x600);
    v.push_back(l);
    return v;
}

Kit MakeKit() {
    Kit k;
    const char* digits = "0123456789abcdef";
    for (int i = 0; i < 16; ++i) k.Set(digits[i], breakLoop, 0, 49, i * sliceOffset);
    k.Set('k', kick);
    k.Set('s', snare);
    k.Set('g', snare, 16);
    k.Set('h', hat);
    k.Set('o', openHat);
    return k;
}

const char* const chordsA = "Fm Db Eb C";
const char* const chordsB = "Fm Db Bbm C";

const char* const straight = "0123456789abcdef";
const char* const chopA = "0123456789ab4c4f";
const char* const chopB = "01014567892389ef";
const char* const chopC = "0.2.4.4.89ab4444";
const char* const chopD = "0123cdef0123cc44";
const char* const chopE = "0.230.23456789cc";
const char* const fillChops = "4444cccc44cc4c4c0.0.4.4.ccccffff";
const char* const fillSnares = "........s.s.s.s.ssssssssssssssss";

const char* const bassA = "f2 . . . . f2 . . | db2 . . . . . db3 . | eb2 . . . . eb2 . /g2 | c2 . . . . c3 . c2";
const char* const bassB = "f2 . . f3 . f2 . . | db2 . . . . . /ab2 . | bb1 . . . . bb2 . bb1 | c2 . . . . c3 . /e2";

const char* const leadA = "c6 . ab5 . f5 . . . | . . f5 g5 ab5 . bb5 . | g5 . eb5 . bb4 . . . | c5 . e5 . g5 . bb5 .";
const char* const leadB = "f5 . ab5 . c6 . eb6 . | db6 . . c6 . . ab5 . | bb5 . . g5 . . f5 . | e5 . g5 . c6 . ^ .";

LineStyle Step2() {
    LineStyle s;
    s.step = 2;
    s.porta = 0x20;
    return s;
}

void Chops(Pattern& p, const std::string& bars, int startRow = 0) {
    Drums(p, chops, MakeKit(), bars, startRow, static_cast<int>(bars.size()));
}

// Every pattern states its speed on row 0, so a fill at double speed never leaks on.
Pattern Start(int rows) {
    Pattern p(rows);
    SetEffect(p, 0, kit, fxSpeed, 6);
    return p;
}

// A 64-row body plus, for fills, 32 more rows at double speed: still four bars long.
Pattern Groove(const char* chords, const char* bass, const std::string& chopBars, const char* lead, bool fill) {
    Pattern p = Start(fill ? 80 : 64);
    Chops(p, fill ? chopBars.substr(0, 48) : chopBars);
    Drums(p, kit, MakeKit(), "..........g....g..g.......g...gg", 0, 48);
    Line(p, low, sub, bass, Step2());
    if (lead) {
        Line(p, top, bleep, lead, Step2());
    } else {
        PadChords(p, top, padMajor, padMinor, Progression(chords), 16, 4, 28);
    }
    if (fill) {
        // The last bar: the chops stutter at twice the row rate over a snare roll.
        SetEffect(p, 48, kit, fxSpeed, 3);
        Chops(p, fillChops, 48);
        Drums(p, kit, MakeKit(), fillSnares, 48, 32);
        for (int r = 48; r < 80; ++r) p.At(r, low) = Cell{};
        const std::vector<Chord> last = {Progression(chords).back()};
        ChordFigure(p, low, sub, last, 32, "0...............0.......3...0...", 2, 0, 48);
    } else {
        Drums(p, kit, MakeKit(), "..........g....g..g.......g...gg", 48, 16);
    }
    return p;
}

Pattern Intro() {
    Pattern p = Start(64);
    PadChords(p, top, padMajor, padMinor, Progression(chordsA), 16, 4, 30);
    Drums(p, kit, MakeKit(), "h.......h.......h...h...h.h.hhhh", 0, 32);
    Drums(p, kit, MakeKit(), "h.h.h.h.h.h.h.h.h.h.h.h.hhhhssss", 32, 32);
    Chops(p, straight, 48);
    ChordFigure(p, low, sub, Progression("C"), 16, "0...............", 2, 0, 48);
    return p;
}

// The breakdown: the break thins out to single hits, the bass holds, the chords ring.
Pattern Breakdown() {
    Pattern p = Start(64);
    Chops(p, "0...............0.......4.......0...............0.......4...cccc");
    Drums(p, kit, MakeKit(), "h...o...h...o...");
    ChordFigure(p, low, sub, Progression(chordsB), 16, "0...............", 2);
    PadChords(p, top, padMajor, padMinor, Progression(chordsB), 16, 4, 32);
    return p;
}

}  // namespace

Module DrumelTracking() {
    const std::string a = std::string(straight) + chopA + straight + chopB;
    const std::string b = std::string(chopD) + chopA + chopD + chopB;
    const std::string c = std::string(chopE) + chopC + chopE + chopD;

    Module m;
    m.name = "sixteen slices";
    m.speed = 6;
    m.bpm = 163;
    m.instruments = Instruments();
    m.patterns.push_back(Intro());                                                                       // 0
    m.patterns.push_back(Groove(chordsA, bassA, a, nullptr, false));                                     // 1
    m.patterns.push_back(Groove(chordsA, bassA, std::string(straight) + chopA + chopC, nullptr, true));  // 2
    m.patterns.push_back(Groove(chordsA, bassA, b, leadA, false));                                       // 3
    m.patterns.push_back(Groove(chordsB, bassB, std::string(chopD) + chopA + chopC, leadB, true));       // 4
    m.patterns.push_back(Breakdown());                                                                   // 5
    m.patterns.push_back(Groove(chordsA, bassA, c, nullptr, false));                                     // 6
    m.patterns.push_back(Groove(chordsB, bassB, c, leadB, true));                                        // 7
    m.orders = {0, 1, 2, 3, 4, 5, 6, 7, 3, 4, 1, 2};
    m.restart = 1;
    MixLevel(m, 1.6);
    return m;
}

}  // namespace composer
