// Test modules of envelopes, fadeout, key-off (notes and Kxx), tremor and Lxx.
#include "tools/xmtests/builder.h"
#include "tools/xmtests/modules.h"

namespace xmtests {

namespace {

// Envelopes that fall to 0 in one tick and over four, and one that stops short of 0: only the
// fall to silence takes the quick ramp.
Module EnvelopeToSilence()
{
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
Module SlowTempoRamps()
{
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

} // namespace

std::vector<NamedModule> EnvelopeModules()
{
    return {
        {"envelope_silence", EnvelopeToSilence()},
        {"volume_ramp_slow", SlowTempoRamps()},
    };
}

} // namespace xmtests
