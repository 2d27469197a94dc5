// Test modules of what whole songs by other trackers hold: instruments with more samples than FT2
// makes, empty patterns whose header gives another row count, and E8x panning.
#include "tools/xmtests/builder.h"
#include "tools/xmtests/modules.h"

namespace xmtests {

namespace {

// A looped saw whose sample pans fully to one side.
Instrument SawPannedTo(int pan) {
    Instrument ins = Plain(SawLoop16(64));
    ins.samples[0].pan = pan;
    return ins;
}

// One instrument of 24 samples, each of its own volume and pitch, the keys mapped across all of
// them: the notes whose samples lie past the 16th must sound too.
Module ManySamples() {
    Builder b("songs_many_samples", 1, 24, 2);
    Instrument ins;
    for (int k = 0; k < 24; k++) {
        Sample s = SquareLoop(16 + 2 * k, 24000);
        s.volume = 16 + 2 * k;
        ins.samples.push_back(s);
    }
    for (int key = 0; key < 96; key++) ins.sampleMap[key] = uint8_t(key % 24);
    int many = b.Add(ins);
    const char* notes[] = {"C-4", "D-4", "E-4", "C-5", "E-5", "G-5", "A-5", "B-5", "C-6", "D-6", "E-6", "F-6"};
    for (int r = 0; r < 12; r++) {
        b.Put(0, 2 * r, 0, notes[r], many);
        b.Put(0, 2 * r + 1, 1, notes[11 - r], many);
    }
    return b.m;
}

// A pattern without a single note or effect plays 64 rows in FT2 whatever its header says (16
// here). The left note sounds at once, but its envelope stays silent until the tick when the
// pattern after the empty one begins, where the right note starts: both sides sound alike only if
// the empty pattern lasts 64 rows.
Module EmptyPattern() {
    Builder b("songs_empty_pattern", 3, 4, 2);
    b.m.speed = 3;
    b.m.patterns[1] = Pattern(16, 2);
    b.m.patterns[2] = Pattern(24, 2);
    int start = (4 + 64) * 3;
    Instrument late = SawPannedTo(0);
    late.vol.on = true;
    late.vol.points = {{0, 0}, {start - 1, 0}, {start, 64}};
    int wait = b.Add(late);
    int now = b.Add(SawPannedTo(255));
    b.Put(0, 0, 0, "C-4", wait);
    b.Put(2, 0, 1, "C-4", now);
    b.Put(2, 16, 0, "off");
    b.Put(2, 16, 1, "off");
    return b.m;
}

// E8x sets no panning in FT2: the left note carries E8F on every row, the right one nothing, and
// both sides sound alike only while E8x is ignored.
Module CoarsePanning() {
    Builder b("songs_e8x_panning", 1, 16, 2);
    int left = b.Add(SawPannedTo(0));
    int right = b.Add(SawPannedTo(255));
    b.Put(0, 0, 0, "C-4", left, 0, E, 0x8F);
    b.Put(0, 0, 1, "C-4", right);
    for (int r = 1; r < 16; r++) b.Fx(0, r, 0, E, 0x80 + (r & 15));
    return b.m;
}

}  // namespace

std::vector<NamedModule> SongModules() {
    return {
        {"songs_many_samples", ManySamples()},
        {"songs_empty_pattern_ft2", EmptyPattern()},
        {"songs_e8x_panning_ft2", CoarsePanning()},
    };
}

}  // namespace xmtests
