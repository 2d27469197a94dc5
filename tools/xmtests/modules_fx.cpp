// Test modules of effects found by the randomized comparison: each shows one rule of FT2's.
#include "tools/xmtests/builder.h"
#include "tools/xmtests/modules.h"

namespace xmtests {

namespace {

// The volume column's fine slides (Dx, Ux) share their memories with EBx and EAx, a 0 nibble there
// reusing them too; the two directions keep memories of their own.
Module FineVolumeMemory() {
    Builder b("fx_finevol_memory", 1, 16);
    int sq = b.Add(Square());
    b.Put(0, 0, 0, "C-4", sq, 0x30, 8, 0);
    b.Fx(0, 2, 0, E, 0xB6);
    b.Vol(0, 4, 0, 0x9A);
    b.Fx(0, 6, 0, E, 0xA0);
    b.Vol(0, 8, 0, 0x80);
    b.Vol(0, 10, 0, 0x90);
    b.Fx(0, 12, 0, E, 0xB0);
    b.Fx(0, 14, 0, E, 0xA0);
    b.Put(0, 0, 1, "C-4", sq, 0x30, 8, 0xFF);
    b.Vol(0, 2, 1, 0x85);
    b.Fx(0, 4, 1, E, 0xB0);
    b.Fx(0, 6, 1, E, 0xA3);
    b.Vol(0, 8, 1, 0x90);
    b.Vol(0, 10, 1, 0x80);
    return b.m;
}

// Rxy before any retrigger speed was set retriggers on every tick, with the volume change of x.
Module RetrigNoSpeed() {
    Builder b("fx_retrig_no_speed", 1, 12);
    int sq = b.Add(Square());
    b.Put(0, 0, 0, "C-4", sq, 0, R, 0x40);
    b.Fx(0, 1, 0, R, 0x00);
    b.Put(0, 4, 0, "C-4", sq, 0, R, 0xA0);
    b.Fx(0, 5, 0, R, 0x03);  // from now on every third tick
    b.Fx(0, 6, 0, R, 0x60);
    b.Put(0, 0, 1, "G-3", sq, 0x30, R, 0x10);
    b.Put(0, 2, 1, "G-3", sq, 0x30, R, 0x90);  // a set volume stays
    return b.m;
}

// Gxx reaches every channel on its own tick, channels left of it too, and at once: a slow tempo
// shows any ramp over the tick.
Module GlobalTiming() {
    Builder b("fx_global_timing", 1, 16);
    b.m.speed = 6;
    b.m.bpm = 60;
    int sq = b.Add(Square());
    b.Put(0, 0, 0, "C-4", sq, 0x50, 8, 0);
    b.Put(0, 0, 1, "C-4", sq, 0x50, G, 0x20);
    b.Put(0, 0, 2, "C-4", sq, 0x50, 8, 0xFF);
    b.Fx(0, 4, 1, G, 0x40);
    b.Fx(0, 8, 1, G, 0x10);
    return b.m;
}

// Speed and tempo changes on rows with notes, at both ends of their ranges, speed 1, and F00 (ignored).
Module SpeedTempo() {
    Builder b("fx_speed_tempo", 1, 32);
    int sq = b.Add(Square());
    b.Put(0, 0, 0, "C-4", sq, 0x40, F, 0x20);
    b.Fx(0, 2, 0, F, 0xFF);
    b.Put(0, 4, 0, "C-4", sq, 0x30, F, 0x01);
    b.Put(0, 6, 0, "D-4", sq, 0x40, F, 0x1F);
    b.Put(0, 7, 0, "C-4", sq, 0x30, F, 0x02);
    b.Put(0, 9, 0, "D-4", sq, 0x40, F, 0x7D);
    b.Put(0, 10, 0, "C-4", sq, 0x20, F, 0x10);
    b.Put(0, 11, 0, "D-4", sq, 0x40, F, 0x11);
    b.Put(0, 12, 0, "C-4", sq, 0x20, F, 0x03);
    for (int r = 13; r < 32; r += 2) b.Put(0, r, 0, "C-4", sq, 0x20 + r, 0, 0);
    b.Fx(0, 16, 1, F, 0x21);
    b.Fx(0, 20, 1, F, 0x00);
    b.Fx(0, 24, 1, F, 0x06);
    return b.m;
}

// Waveform 3 of E4x and E7x is the square in FT2, which has no random waveform; the reference
// player plays it as random noise (square with waveform 2 for comparison).
Module Waveform3() {
    Builder b("fx_waveform3_ft2", 1, 32);
    b.m.speed = 10;
    int sq = b.Add(Square());
    b.Put(0, 0, 0, "C-4", sq, 0x40, E, 0x72);
    for (int r = 1; r < 8; r++) b.Fx(0, r, 0, 7, 0x49);
    b.Fx(0, 8, 0, E, 0x73);
    for (int r = 9; r < 16; r++) b.Fx(0, r, 0, 7, 0x49);
    b.Fx(0, 16, 0, E, 0x77);
    for (int r = 17; r < 24; r++) b.Fx(0, r, 0, 7, 0x49);
    b.Put(0, 24, 0, "C-4", sq, 0x40, E, 0x43);
    for (int r = 25; r < 32; r++) b.Fx(0, r, 0, 4, 0x8F);
    return b.m;
}

// The volume column's slides (-x, +x) leave their speed in the memory of Axy, 5xy and 6xy; a 0
// there leaves the memory as it was.
Module VolColSlideMemory() {
    Builder b("fx_volcol_slide_memory", 1, 16);
    int sq = b.Add(Square());
    b.Put(0, 0, 0, "C-4", sq, 0x50, 8, 0);
    b.Fx(0, 1, 0, A, 0x20);
    b.Vol(0, 2, 0, 0x64);
    b.Fx(0, 3, 0, A, 0x00);
    b.Vol(0, 4, 0, 0x73);
    b.Fx(0, 5, 0, A, 0x00);
    b.Vol(0, 6, 0, 0x60);
    b.Fx(0, 7, 0, A, 0x00);
    b.Put(0, 0, 1, "C-4", sq, 0x30, 8, 0xFF);
    b.Fx(0, 1, 1, A, 0x02);
    b.Vol(0, 2, 1, 0x70);
    b.Fx(0, 3, 1, A, 0x00);
    b.Put(0, 4, 1, "", 0, 0x75, 6, 0x00);
    b.Put(0, 6, 1, "", 0, 0x62, A, 0x00);
    return b.m;
}

}  // namespace

std::vector<NamedModule> FxModules() {
    return {
        {"fx_finevol_memory", FineVolumeMemory()}, {"fx_retrig_no_speed", RetrigNoSpeed()},
        {"fx_global_timing", GlobalTiming()},      {"fx_speed_tempo", SpeedTempo()},
        {"fx_waveform3_ft2", Waveform3()},         {"fx_volcol_slide_memory", VolColSlideMemory()},
    };
}

}  // namespace xmtests
