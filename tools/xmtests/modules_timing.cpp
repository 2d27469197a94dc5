// Test modules of tick timing found by the randomized comparison: retrigger counting, the ticks of
// a row repeated by a pattern delay, and where a vibrato's pitch ends.
#include "tools/xmtests/builder.h"
#include "tools/xmtests/modules.h"

namespace xmtests {

namespace {

// The first Rxy after an instrument number: on the instrument's own row it fires after y counted
// ticks, on a later row after y + 1; tick 0 counts only with an empty volume column. The counter
// carries over rows without Rxy and instrument numbers once it has run; E9x restarts it. A slow speed and a short pluck
// show each tick.
Module RetrigCount() {
    Builder b("timing_retrig_count", 1, 32, 1);
    b.m.speed = 11;
    int pl = b.Add(Plain(Pluck(12000, 5)));
    struct Case {
        int vol, param;
        bool instrOnRow;
    };
    static const Case cases[] = {
        {0, 0x83, false}, {0x30, 0x85, false}, {0, 0x83, true}, {0x30, 0x82, true}, {0x30, 0x81, false},
    };
    int row = 0;
    for (const Case& k : cases) {
        b.Put(0, row, 0, "C-4", pl);
        b.Put(0, row + 2, 0, "", k.instrOnRow ? pl : 0, k.vol, R, k.param);
        row += 4;
    }
    b.Put(0, 20, 0, "C-4", pl, 0, R, 0x84);
    b.Fx(0, 22, 0, R, 0x84);  // the count of row 20 goes on
    b.Fx(0, 24, 0, E, 0x93);
    b.Fx(0, 25, 0, R, 0x84);
    b.Put(0, 28, 0, "C-4", pl);
    b.Put(0, 30, 0, "", 0, 0x30, R, 0x83);  // counting on from row 25, the instrument number aside
    return b.m;
}

// A row repeated by EEx: E9x counts its ticks on through the passes, and ED0, which plays its
// note on tick 0, does not play it again on the repeat passes.
Module DelayedRowTicks() {
    Builder b("timing_delayed_row", 1, 8, 2);
    b.m.speed = 5;
    int pl = b.Add(Plain(Pluck(12000, 5)));
    b.Put(0, 0, 0, "C-4", pl, 0x30);
    b.Fx(0, 1, 0, E, 0x93);
    b.Fx(0, 1, 1, E, 0xE2);
    b.Put(0, 4, 0, "G-4", 0, 0, E, 0xD0);
    b.Fx(0, 4, 1, E, 0xE2);
    return b.m;
}

// A volume-column vibrato (Vx) that stops gives the base pitch back on the next row, as an
// effect-column one does. A steady note in the second channel beats against any pitch left over.
Module VolumeColumnVibratoEnd() {
    Builder b("timing_volcol_vibrato_end", 1, 12, 2);
    b.m.speed = 8;
    int sq = b.Add(Plain(SquareLoop(32, 20000)));
    b.Put(0, 0, 0, "C-4", sq, 0xAC);
    b.Vol(0, 1, 0, 0xB8);
    b.Put(0, 3, 0, "C-4", sq, 0xB6);
    b.Vol(0, 4, 0, 0xB0);
    b.Put(0, 6, 0, "C-4", sq, 0, 4, 0xA6);
    b.Vol(0, 7, 0, 0xB0);  // and back
    b.Put(0, 9, 0, "C-4", sq, 0xB4, 6, 0x01);
    b.Put(0, 0, 1, "C#4", sq, 0x20);
    return b.m;
}

}  // namespace

std::vector<NamedModule> TimingModules() {
    return {
        {"timing_retrig_count", RetrigCount()},
        {"timing_delayed_row", DelayedRowTicks()},
        {"timing_volcol_vibrato_end", VolumeColumnVibratoEnd()},
    };
}

}  // namespace xmtests
