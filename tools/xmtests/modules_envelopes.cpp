// Test modules of envelopes, fadeout, key-off (notes and Kxx), tremor and Lxx.
#include "tools/xmtests/builder.h"
#include "tools/xmtests/modules.h"

namespace xmtests {

namespace {

// Envelopes that fall to 0 in one tick and over four, and one that stops short of 0: only the
// fall to silence takes the quick ramp.
Module EnvelopeToSilence() {
    Builder b("envelope_silence", 1, 16);
    Instrument a = Plain(SawLoop16(64));
    a.vol.on = true;
    a.vol.points = {{0, 64}, {1, 0}};
    a.vol.sustain = 0;
    Instrument c = a;
    c.vol.points = {{0, 64}, {1, 8}};
    Instrument d = a;
    d.vol.points = {{0, 64}, {4, 0}};
    int ia = b.Add(a), ic = b.Add(c), id = b.Add(d);
    b.Put(0, 0, 0, "C-4", ia);
    b.Put(0, 2, 0, "off");
    b.Put(0, 4, 1, "C-4", ic);
    b.Put(0, 6, 1, "off");
    b.Put(0, 8, 2, "C-4", id);
    b.Put(0, 10, 2, "off");
    return b.m;
}

// At 32 BPM a tick lasts 3,445 frames: envelope and volume changes ramp over 2,048 of them.
Module SlowTempoRamps() {
    Builder b("volume_ramp_slow", 1, 16);
    b.m.bpm = 32;
    b.m.speed = 2;
    Instrument a = Plain(SquareLoop(32, 24000));
    a.vol.on = true;
    a.vol.points = {{0, 64}, {1, 8}, {2, 8}, {3, 40}};
    a.vol.sustain = 3;
    int ia = b.Add(a);
    b.Put(0, 0, 0, "C-4", ia);
    b.Put(0, 4, 0, "C-4", ia, 0x50);
    b.Put(0, 5, 0, "", 0, 0x20);
    b.Put(0, 6, 0, "", 0, 0x50, A, 0x0F);
    return b.m;
}

// Lxx after the envelope has looped: the position counts from the envelope's start, inside the
// loop, before it, on a point, past the last point; with and without a held sustain point. Lxx
// onto a point holds there when it is the sustain point, but does not loop when it ends the loop.
Module EnvelopePositionAfterLoop() {
    Builder b("lxx_envpos_after_loop", 1, 40);
    Instrument ins = Plain(SawLoop16(64));
    ins.vol.on = true;
    ins.vol.points = {{0, 16}, {6, 64}, {12, 8}, {18, 48}, {30, 24}};
    ins.vol.loopStart = 1;
    ins.vol.loopEnd = 3;
    ins.pan.on = true;
    ins.pan.points = {{0, 0}, {12, 63}, {24, 0}};
    ins.pan.loopStart = 0;
    ins.pan.loopEnd = 2;
    int loop = b.Add(ins);
    ins.vol.sustain = 2;
    int held = b.Add(ins);
    b.Put(0, 0, 0, "C-4", loop);
    b.Fx(0, 8, 0, L, 0x04);
    b.Fx(0, 12, 0, L, 0x0C);
    b.Fx(0, 16, 0, L, 0x01);
    b.Fx(0, 20, 0, L, 0x1E);
    b.Fx(0, 24, 0, L, 0x40);
    b.Fx(0, 28, 0, L, 0x10);
    b.Put(0, 0, 1, "G-3", held, 0x30);
    b.Fx(0, 8, 1, L, 0x09);
    b.Fx(0, 12, 1, L, 0x03);
    b.Fx(0, 14, 1, L, 0x0C);  // on the sustain point: held there
    b.Put(0, 16, 1, "off");
    b.Fx(0, 20, 1, L, 0x0E);
    b.Fx(0, 28, 1, L, 0x2A);
    b.Put(0, 32, 2, "E-4", loop, 0x30);
    b.Fx(0, 34, 2, L, 0x12);  // on the loop's end: back to its start at once
    b.Fx(0, 36, 2, L, 0x06);
    b.Fx(0, 38, 2, L, 0x00);
    return b.m;
}

// Volume envelopes other trackers write, each on its note and released after 10 rows.
Module EnvelopeNotes(const char* name, const std::vector<Envelope>& shapes) {
    Builder b(name, 1, 32);
    for (size_t k = 0; k < shapes.size(); k++) {
        Instrument ins = Plain(SawLoop16(64));
        ins.vol = shapes[k];
        ins.vol.on = true;
        ins.fadeout = 0x300;
        int ch = int(k % 3), row = k < 3 ? 0 : 16;
        b.Put(0, row, ch, k % 2 ? "G-3" : "C-4", b.Add(ins), 0x30);
        b.Put(0, row + 10, ch, "off");
    }
    return b.m;
}

Envelope Shape(std::vector<std::pair<int, int>> points, int sustain, int loopStart = -1, int loopEnd = -1) {
    Envelope e;
    e.points = std::move(points);
    e.sustain = sustain;
    e.loopStart = loopStart;
    e.loopEnd = loopEnd;
    return e;
}

// A sustain point past the last point, a loop that starts after its end, values above 64 (held
// at 64) and a single point.
Module EnvelopeOddities() {
    return EnvelopeNotes("envelope_oddities", {
                                                  Shape({{0, 64}, {10, 16}, {20, 48}}, 5),
                                                  Shape({{0, 64}, {10, 16}, {20, 48}}, -1, 2, 1),
                                                  Shape({{0, 20}, {6, 200}, {12, 64}, {18, 1000}}, 3),
                                                  Shape({{0, 24}}, 0),
                                              });
}

// Where the reference player differs from FT2 (these modules are listed as known differences).

struct Sides {
    int left, right;
};

// The instrument twice, its sample hard left and hard right, for channels that must sound alike.
Sides LeftAndRight(Builder& b, Instrument ins) {
    ins.samples[0].pan = 0;
    int left = b.Add(ins);
    ins.samples[0].pan = 255;
    return {left, b.Add(ins)};
}

// Kxx counts the ticks of one pass of the row: inside a pattern delay K04 at speed 3 never comes,
// so the left channel sounds as the right one (the reference keys it off in the second pass).
Module KeyOffInPatternDelay() {
    Builder b("keyoff_kxx_delay_ft2", 1, 8);
    b.m.speed = 3;
    auto [l, r] = LeftAndRight(b, Plain(SquareLoop(32, 24000)));
    b.Put(0, 0, 0, "C-4", l, 0, K, 0x04);
    b.Put(0, 0, 1, "C-4", r, 0, E, 0xE2);
    b.Put(0, 4, 0, "off");
    b.Put(0, 4, 1, "off");
    return b.m;
}

// K00 with an instrument number brings back the sample's volume and panning also when the
// instrument has a volume envelope, and the fadeout goes on (the reference keeps both as set).
Module KeyOffK00Defaults() {
    Builder b("keyoff_k00_defaults_ft2", 1, 16);
    Instrument ins = EnvelopeInstrument(0x400);
    ins.samples[0].volume = 24;
    int e = b.Add(ins);
    b.Put(0, 0, 0, "C-4", e, 0x50, 8, 0x00);
    b.Put(0, 4, 0, "E-4", e, 0, K, 0x00);
    b.Put(0, 6, 0, "", 0, 0x50, 8, 0xFF);
    b.Put(0, 8, 0, "", e, 0, K, 0x00);
    return b.m;
}

// The tremor's silent phase lasts only until something sets the volume: from the delayed note
// with a volume on the next row, the left channel sounds as the right one without tremor (the
// reference keeps the tremor's silence on the rows after it).
Module TremorThenDelay() {
    Builder b("tremor_delay_ft2", 1, 6);
    b.m.speed = 3;
    auto [l, r] = LeftAndRight(b, Plain(SquareLoop(32, 24000)));
    b.Put(0, 0, 0, "C-4", l, 0, T, 0x01);
    b.Put(0, 1, 0, "C-4", 0, 0x30, E, 0xD1);
    b.Put(0, 0, 1, "C-4", r, 0x10);
    b.Put(0, 1, 1, "C-4", 0, 0x30, E, 0xD1);
    return b.m;
}

// A lone instrument number restarts the playing instrument's fadeout (and envelopes); the note
// without number after it plays the new instrument's sample with that fadeout, so from that note
// the left channel sounds as the right one (the reference takes the new instrument's fadeout).
Module LoneInstrumentFadeout() {
    Builder b("fadeout_lone_instrument_ft2", 1, 16);
    Instrument fast = Plain(SquareLoop(32, 24000));
    fast.fadeout = 0xFFF;
    fast.vol.on = true;
    fast.vol.points = {{0, 64}, {4, 64}};
    fast.vol.sustain = 1;
    auto [f, r] = LeftAndRight(b, fast);
    fast.fadeout = 0x200;
    fast.samples[0].pan = 0;
    int s = b.Add(fast);
    b.Put(0, 0, 0, "C-4", f);
    b.Put(0, 1, 0, "", s);
    b.Put(0, 2, 0, "C-4");
    b.Put(0, 4, 0, "off");
    b.Put(0, 2, 1, "C-4", r);
    b.Put(0, 4, 1, "off");
    return b.m;
}

// FT2 loops only when the point reached is the loop's end, so a loop ending past the last point
// never loops; and a point whose tick lies before the previous one is never reached, so the
// envelope holds there (the reference loops at the last point and moves on to the next one).
Module EnvelopeOdditiesFt2() {
    return EnvelopeNotes("envelope_oddities_ft2", {
                                                      Shape({{0, 64}, {10, 16}, {20, 48}}, -1, 1, 7),
                                                      Shape({{0, 64}, {8, 8}, {4, 40}, {16, 64}}, -1),
                                                  });
}

}  // namespace

std::vector<NamedModule> EnvelopeModules() {
    return {
        {"envelope_silence", EnvelopeToSilence()},
        {"volume_ramp_slow", SlowTempoRamps()},
        {"lxx_envpos_after_loop", EnvelopePositionAfterLoop()},
        {"envelope_oddities", EnvelopeOddities()},
        {"keyoff_kxx_delay_ft2", KeyOffInPatternDelay()},
        {"keyoff_k00_defaults_ft2", KeyOffK00Defaults()},
        {"tremor_delay_ft2", TremorThenDelay()},
        {"fadeout_lone_instrument_ft2", LoneInstrumentFadeout()},
        {"envelope_oddities_ft2", EnvelopeOdditiesFt2()},
    };
}

}  // namespace xmtests
