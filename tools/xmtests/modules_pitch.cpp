// Test modules of pitch effects the randomized comparison found: tone portamento, glissando,
// finetune, auto-vibrato and the Amiga table.
#include "tools/xmtests/builder.h"
#include "tools/xmtests/modules.h"

namespace xmtests {

namespace {

// A channel that has played no note yet: a tone portamento with a note (3xx or Mx) starts
// nothing and sets no target, so a later slide without a note leaves the next note's pitch alone;
// its instrument number, or a bare one, gives the next note its sample's volume and panning
// (half volume here, so a silent or full-volume note shows).
Module FirstPorta() {
    Builder b("pitch_first_porta", 1, 16);
    Instrument quiet = Square();
    quiet.samples[0].volume = 32;
    quiet.samples[0].pan = 40;
    int ins = b.Add(quiet);
    b.Put(0, 0, 0, "C-4", ins, 0, 3, 0x1F);
    b.Put(0, 3, 0, "F#4");
    b.Fx(0, 4, 0, 3, 0x2E);
    b.Put(0, 0, 1, "", ins);
    b.Put(0, 3, 1, "C-4");
    b.Put(0, 0, 2, "A#3", ins, 0xF0);
    b.Put(0, 2, 2, "C-4");
    b.Vol(0, 4, 2, 0xF8);
    b.Put(0, 0, 3, "E-5", ins, 0, 5, 0x40);
    b.Put(0, 1, 3, "G-3");
    b.Fx(0, 2, 3, 3, 0x2D);
    return b.m;
}

// The Amiga table's smallest periods: B-7 slid up by extra fine slides to a period of 1, then down
// again. FT2 plays on at every period; openmpt123 stops the voice for good once the frequency passes
// about 21 times its output rate (at 44,100 Hz a period below 16; at 96,000 Hz it plays on).
Module AmigaTinyPeriod() {
    Builder b("pitch_amiga_tiny_period_ft2", 1, 16);
    b.m.linear = false;
    b.m.speed = 8;
    int sq = b.Add(Square());
    b.Put(0, 0, 0, "B-7", sq);
    static const int upSteps[] = {0x1F, 0x1F, 0x1F, 0x1F, 0x1F, 0x15, 0x15, 0x15, 0x15, 0x11, 0x11, 0x1F};
    int row = 1;
    for (int step : upSteps) b.Fx(0, row++, 0, X, step);
    while (row < 16) b.Fx(0, row++, 0, X, 0x2F);
    return b.m;
}

// Arpeggio (and glissando) round the period to a note as FT2 does: on the Amiga table a note's lower
// edge is the table's step half a semitone below it, not the midpoint of the two periods. A#3 at a
// finetune of -70 slid down by fine slides to near its edge with A-3, then arpeggios.
Module ArpeggioRounding() {
    Builder b("pitch_arp_rounding", 1, 12);
    b.m.linear = false;
    b.m.speed = 3;
    Instrument tuned = Square();
    tuned.samples[0].finetune = -70;
    int sq = b.Add(tuned);
    b.Put(0, 0, 0, "A#3", sq, 0, E, 0x2B);
    b.Fx(0, 1, 0, X, 0x2F);
    for (int row = 2; row < 12; row++) b.Fx(0, row, 0, 0, 0x32);
    return b.m;
}

}  // namespace

std::vector<NamedModule> PitchModules() {
    return {
        {"pitch_first_porta", FirstPorta()},
        {"pitch_amiga_tiny_period_ft2", AmigaTinyPeriod()},
        {"pitch_arp_rounding", ArpeggioRounding()},
    };
}

}  // namespace xmtests
