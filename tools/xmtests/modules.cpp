#include "tools/xmtests/modules.h"

#include "tools/xmtests/builder.h"

namespace xmtests {

namespace {

Module Arpeggio() {
    Builder b("arpeggio", 1, 32);
    int sq = b.Add(Square());
    b.Put(0, 0, 0, "C-4", sq, 0x40, 0, 0x37);
    for (int r = 1; r < 8; r++) b.Fx(0, r, 0, 0, 0x37);
    b.Put(0, 8, 0, "E-4", sq, 0, F, 4);
    for (int r = 9; r < 16; r++) b.Fx(0, r, 0, 0, 0x47);
    b.Put(0, 16, 0, "G-4", sq, 0, F, 5);
    for (int r = 17; r < 24; r++) b.Fx(0, r, 0, 0, 0xC0);
    b.Put(0, 24, 1, "C-3", sq, 0x30, F, 6);
    for (int r = 25; r < 32; r++) b.Fx(0, r, 1, 0, 0x0C);
    return b.m;
}

Module Portamentos() {
    Builder b("portamentos", 1, 32);
    int sq = b.Add(Square());
    b.Put(0, 0, 0, "C-4", sq, 0, 1, 0x10);
    for (int r = 1; r < 8; r++) b.Fx(0, r, 0, 1, r == 4 ? 0 : 0x10);
    for (int r = 8; r < 16; r++) b.Fx(0, r, 0, 2, r == 8 ? 0x08 : 0);
    b.Put(0, 0, 1, "E-3", sq, 0x30);
    for (int r = 2; r < 8; r++) b.Fx(0, r, 1, E, r < 5 ? 0x1F : 0x10);
    for (int r = 8; r < 14; r++) b.Fx(0, r, 1, E, r < 10 ? 0x2C : 0x20);
    for (int r = 14; r < 20; r++) b.Fx(0, r, 1, X, r < 16 ? 0x1F : 0x10);
    for (int r = 20; r < 26; r++) b.Fx(0, r, 1, X, r < 22 ? 0x2F : 0x20);
    // Slides to the ends of the period range.
    b.Put(0, 16, 0, "C-7", sq, 0x38, 1, 0xFF);
    for (int r = 17; r < 24; r++) b.Fx(0, r, 0, 1, 0xFF);
    b.Put(0, 24, 0, "C-2", sq, 0x38, 2, 0x20);
    for (int r = 25; r < 32; r++) b.Fx(0, r, 0, 2, 0);
    return b.m;
}

Module TonePortaVolSlide() {
    Builder b("toneporta_volslide", 1, 40);
    int sq = b.Add(Square());
    b.Put(0, 0, 0, "C-4", sq, 0x40);
    b.Put(0, 4, 0, "G-4", 0, 0, 3, 0x08);
    for (int r = 5; r < 10; r++) b.Fx(0, r, 0, 3, 0);
    b.Put(0, 10, 0, "C-3", 0, 0, 5, 0x02);
    for (int r = 11; r < 18; r++) b.Fx(0, r, 0, 5, 0);
    b.Put(0, 18, 0, "D-4", sq, 0, 5, 0x30);  // instrument with tone porta: volume back to default
    for (int r = 19; r < 24; r++) b.Fx(0, r, 0, 5, 0);
    b.Put(0, 0, 1, "A-3", sq, 0x20);
    b.Put(0, 8, 1, "A-4", 0, 0xF4);
    for (int r = 9; r < 16; r++) b.Put(0, r, 1, "", 0, 0xF0, A, 0x01);
    b.Put(0, 16, 1, "E-3", 0, 0xF2, 3, 0xFF);  // Mx with 3xx slides twice per tick
    for (int r = 17; r < 24; r++) b.Put(0, r, 1, "", 0, 0, A, 0x20);
    for (int r = 24; r < 40; r++) b.Fx(0, r, 0, A, 0x01);
    return b.m;
}

Module Vibrato() {
    Builder b("vibrato", 1, 48);
    int sq = b.Add(Square());
    b.Put(0, 0, 0, "C-4", sq, 0x40, 4, 0x84);
    for (int r = 1; r < 12; r++) b.Fx(0, r, 0, 4, r == 6 ? 0x2F : 0);
    for (int r = 12; r < 20; r++) b.Fx(0, r, 0, 6, r == 12 ? 0x02 : 0);
    b.Fx(0, 20, 0, E, 0x41);
    for (int r = 21; r < 28; r++) b.Fx(0, r, 0, 4, 0x48);
    b.Put(0, 28, 0, "C-4", sq, 0x40, E, 0x44);  // continuous vibrato waveform
    for (int r = 29; r < 40; r++) b.Fx(0, r, 0, 6, 0x01);
    b.Put(0, 40, 0, "C-4", sq, 0x40, E, 0x4C);
    b.Put(0, 41, 0, "", 0, 0xA8, 4, 0x0F);
    for (int r = 42; r < 48; r++) b.Put(0, r, 0, "", 0, 0xB4, 4, 0);  // Vx with 4xy: twice per tick
    return b.m;
}

Module Tremolo() {
    Builder b("tremolo", 1, 48);
    int sq = b.Add(Square());
    b.Put(0, 0, 0, "G-3", sq, 0x30, 7, 0x48);
    for (int r = 1; r < 12; r++) b.Fx(0, r, 0, 7, r == 6 ? 0xCF : 0);
    b.Fx(0, 12, 0, E, 0x71);
    for (int r = 13; r < 24; r++) b.Fx(0, r, 0, 7, 0x68);
    b.Fx(0, 24, 0, E, 0x72);
    for (int r = 25; r < 36; r++) b.Fx(0, r, 0, 7, 0x38);
    b.Put(0, 36, 0, "G-3", sq, 0x30, 7, 0x48);  // a new note restarts the tremolo position
    for (int r = 37; r < 44; r++) b.Fx(0, r, 0, 7, 0);
    b.Put(0, 44, 0, "", 0, 0x20);  // the level tremolo left behind is replaced
    return b.m;
}

Module VolumeColumn() {
    Builder b("volume_column", 1, 48);
    int sq = b.Add(Square());
    b.Put(0, 0, 0, "C-4", sq, 0x30);
    for (int r = 1; r < 8; r++) b.Vol(0, r, 0, 0x63);
    for (int r = 8; r < 16; r++) b.Vol(0, r, 0, 0x74);
    for (int r = 16; r < 22; r++) b.Vol(0, r, 0, 0x85);
    for (int r = 22; r < 28; r++) b.Vol(0, r, 0, 0x93);
    b.Vol(0, 28, 0, 0x10);
    b.Vol(0, 30, 0, 0x50);
    b.Put(0, 0, 1, "E-4", sq, 0xC0);
    for (int r = 4; r < 12; r++) b.Vol(0, r, 1, 0xE8);
    b.Vol(0, 12, 1, 0xCF);
    for (int r = 13; r < 20; r++) b.Vol(0, r, 1, 0xD6);
    b.Vol(0, 20, 1, 0xC8);
    b.Vol(0, 24, 1, 0xD0);  // FT2: a slide left by 0 sets hard left
    b.Put(0, 32, 1, "E-4", sq, 0x20);
    b.Vol(0, 33, 1, 0xA6);
    for (int r = 34; r < 44; r++) b.Vol(0, r, 1, 0xB8);
    b.Put(0, 32, 0, "C-3", sq, 0x30);
    b.Put(0, 36, 0, "C-4", 0, 0xF6);
    for (int r = 37; r < 44; r++) b.Vol(0, r, 0, 0xF0);
    return b.m;
}

Module Envelopes() {
    Builder b("envelopes", 1, 48);
    int sus = b.Add(EnvelopeInstrument(0x100));
    Instrument looped = Plain(SquareLoop(32, 24000));
    looped.vol.on = true;
    looped.vol.points = {{0, 0}, {4, 64}, {8, 16}, {12, 48}, {20, 0}};
    looped.vol.loopStart = 1;
    looped.vol.loopEnd = 3;
    looped.fadeout = 0x200;
    int loop = b.Add(looped);
    Instrument both = Plain(SquareLoop(32, 24000));
    both.vol.on = true;
    both.vol.points = {{0, 64}, {3, 10}, {6, 64}, {9, 10}, {12, 40}};
    both.vol.loopStart = 0;
    both.vol.loopEnd = 2;
    both.vol.sustain = 2;  // loop ends on the sustain point: looping stops at key-off
    both.pan.on = true;
    both.pan.points = {{0, 0}, {10, 63}, {20, 32}};
    both.pan.loopStart = 0;
    both.pan.loopEnd = 1;
    int loopSus = b.Add(both);
    b.Put(0, 0, 0, "C-4", sus);
    b.Put(0, 12, 0, "off");
    b.Put(0, 0, 1, "G-3", loop, 0x38);
    b.Put(0, 24, 1, "off");
    b.Put(0, 4, 2, "E-4", loopSus, 0x30);
    b.Put(0, 20, 2, "off");
    b.Put(0, 28, 0, "C-4", sus);
    b.Put(0, 30, 0, "", sus);  // an instrument alone restarts the envelope
    b.Put(0, 40, 0, "off");
    return b.m;
}

Module FadeoutKeyOff() {
    Builder b("fadeout_keyoff", 1, 48);
    Instrument plain = Plain(SawLoop16(64));
    plain.fadeout = 0x400;
    int noEnv = b.Add(plain);
    int env = b.Add(EnvelopeInstrument(0x800));
    b.Put(0, 0, 0, "C-4", noEnv);
    b.Put(0, 8, 0, "off");       // no envelope: cut at once
    b.Put(0, 12, 0, "", noEnv);  // the instrument alone revives it, fading
    b.Put(0, 24, 0, "C-4", noEnv);
    b.Put(0, 28, 0, "off", 0, 0x30);  // a volume on the key-off row restores it, fading
    b.Put(0, 0, 1, "G-3", env, 0x30);
    b.Put(0, 6, 1, "off");
    b.Put(0, 14, 1, "A-3");  // a note without instrument stays released
    b.Put(0, 20, 1, "A-3", env);
    b.Put(0, 32, 1, "off");
    b.Put(0, 36, 2, "E-4", env, 0x40, E, 0xD2);
    b.Put(0, 40, 2, "off", 0, 0, E, 0xD3);  // a delayed key-off
    return b.m;
}

Module Flow() {
    Builder b("flow", 4, 16);
    int sq = b.Add(Square());
    for (int p = 0; p < 4; p++)
        for (int r = 0; r < 16; r += 2) b.Put(p, r, 0, r % 4 ? "E-4" : "C-4", sq, 0x10 + 8 * (p + 1) + r);
    b.Fx(0, 2, 1, E, 0x60);
    b.Fx(0, 5, 1, E, 0x62);   // rows 2..5 three times
    b.Fx(0, 10, 2, D, 0x04);  // pattern 1 starts at row 4
    b.Fx(1, 12, 2, B, 0x03);  // skip pattern 2
    b.Fx(3, 3, 2, E, 0xE3);   // row 3 four times
    b.Put(3, 6, 3, "G-4", sq, 0x30, E, 0xE2);
    b.Fx(3, 6, 2, E, 0xE1);  // the rightmost pattern delay wins
    b.Fx(3, 15, 2, D, 0x00);
    b.m.orders = {0, 1, 2, 3};
    return b.m;
}

Module LoopBug() {
    // A loop that jumps leaves the break row set: the next pattern starts at the loop row.
    Builder b("pattern_loop", 2, 16);
    int sq = b.Add(Square());
    for (int p = 0; p < 2; p++)
        for (int r = 0; r < 16; r++) b.Put(p, r, 0, r % 2 ? "G-4" : "C-4", sq, 0x18 + 2 * r + 8 * p);
    b.Fx(0, 4, 1, E, 0x60);
    b.Fx(0, 7, 1, E, 0x61);
    b.Fx(1, 8, 1, E, 0x60);
    b.Fx(1, 11, 1, E, 0x62);
    b.Fx(1, 15, 2, B, 0x00);  // back to the start: the end of the song
    return b.m;
}

Module SpeedBpm() {
    Builder b("speed_bpm", 2, 32);
    int sq = b.Add(Square());
    for (int p = 0; p < 2; p++)
        for (int r = 0; r < 32; r += 2) b.Put(p, r, 0, "C-4", sq, 0x40, A, 0x04);
    b.Fx(0, 4, 1, F, 3);
    b.Fx(0, 8, 1, F, 0x0C);
    b.Fx(0, 10, 1, F, 0x50);
    b.Fx(0, 16, 1, F, 0xFF);
    b.Fx(0, 20, 1, F, 1);
    b.Fx(0, 28, 1, F, 0x20);
    b.Fx(0, 29, 1, F, 0x90);
    b.Fx(0, 30, 1, F, 6);
    b.Fx(1, 0, 1, F, 0x7D);
    b.Put(1, 8, 2, "", 0, 0, F, 0xA0);
    b.Put(1, 8, 3, "", 0, 0, F, 4);  // speed and tempo on one row
    return b.m;
}

Module FinetuneRelNote() {
    Builder b("finetune_relnote", 1, 32);
    Instrument two;
    Sample low = SquareLoop(32, 24000);
    low.relNote = 12;
    low.finetune = -64;
    Sample high = SawLoop16(64);
    high.relNote = -12;
    high.finetune = 56;
    high.volume = 40;
    high.pan = 200;
    two.samples = {low, high};
    for (int k = 48; k < 96; k++) two.sampleMap[k] = 1;  // C-4 and up play the second sample
    int ins = b.Add(two);
    const char* notes[] = {"C-3", "G-3", "C-4", "G-4", "C-5", "B-2", "D-4", "A-6"};
    for (int k = 0; k < 8; k++) b.Put(0, 2 * k, 0, notes[k], ins);
    for (int k = 0; k < 8; k++) b.Put(0, 16 + 2 * k, 0, notes[k], ins, 0, E, 0x50 + 2 * k);
    b.Put(0, 0, 1, "C-4", ins, 0x20, E, 0x5F);
    b.Put(0, 8, 1, "C-4", ins, 0x20, E, 0x50);
    b.Put(0, 16, 1, "C-4", ins, 0x20);  // without E5x the sample's finetune again
    b.Put(0, 24, 1, "C-0", ins, 0x20);  // below the range of the low sample
    return b.m;
}

Module Amiga() {
    Builder b("amiga_table", 1, 32);
    b.m.linear = false;
    Sample s = SquareLoop(32, 24000);
    s.finetune = 64;
    int sq = b.Add(Plain(s));
    int plain = b.Add(Square());
    b.Put(0, 0, 0, "C-4", sq, 0x40, 1, 0x08);
    for (int r = 1; r < 6; r++) b.Fx(0, r, 0, 1, 0);
    for (int r = 6; r < 11; r++) b.Fx(0, r, 0, 2, 0x10);
    b.Fx(0, 11, 0, E, 0xC3);
    b.Put(0, 12, 0, "C-3", plain, 0x30, 0, 0x47);
    for (int r = 13; r < 17; r++) b.Fx(0, r, 0, 0, 0x47);
    b.Fx(0, 17, 0, E, 0xC0);
    b.Put(0, 18, 0, "A-3", plain, 0x40, 4, 0x6A);
    for (int r = 19; r < 23; r++) b.Fx(0, r, 0, 4, 0);
    b.Put(0, 24, 0, "C-5", plain, 0x20, 3, 0x20);
    b.Put(0, 25, 0, "C-4", 0, 0, 3, 0x20);
    for (int r = 26; r < 32; r++) b.Fx(0, r, 0, 3, 0);
    // Fine slides, each row at another volume so that the level has a shape.
    b.Put(0, 0, 1, "E-2", plain, 0x18, E, 0x13);
    for (int r = 1; r < 16; r++) b.Put(0, r, 1, "", 0, 0x10 + 4 * (r % 8), r < 8 ? E : X, r < 8 ? 0x13 : 0x2F);
    return b.m;
}

Module PingPong16() {
    Builder b("pingpong_16bit", 1, 32);
    int saw = b.Add(Plain(SawLoop16(64)));
    int pp16 = b.Add(Plain(PingPongRamp16(2000, 600)));
    Sample pp8 = PingPongRamp16(300, 100);
    pp8.sixteenBit = false;
    int pp = b.Add(Plain(pp8));
    Sample once = PingPongRamp16(5000, 0);
    once.loopType = 0;
    int oneShot = b.Add(Plain(once));
    b.Put(0, 0, 0, "C-4", saw, 0x30);
    b.Put(0, 8, 0, "C-6", saw, 0x30);
    b.Put(0, 16, 0, "C-1", saw, 0x30);
    b.Put(0, 0, 1, "C-5", pp16, 0x38);
    b.Put(0, 12, 1, "C-7", pp16, 0x38);
    b.Put(0, 20, 1, "C-3", pp16, 0x38);
    b.Put(0, 4, 2, "G-5", pp, 0x40);
    b.Put(0, 16, 2, "B-7", pp, 0x40);
    b.Put(0, 0, 3, "C-5", oneShot, 0x30);
    b.Put(0, 10, 3, "C-6", oneShot, 0x30);
    b.Put(0, 24, 3, "C-4", oneShot, 0x30);
    return b.m;
}

Module Panning() {
    Builder b("panning", 1, 48);
    int sq = b.Add(Square());
    Instrument env = Plain(SawLoop16(64));
    env.pan.on = true;
    env.pan.points = {{0, 32}, {8, 0}, {24, 63}, {32, 32}};
    env.pan.sustain = 2;
    env.vol.on = true;
    env.vol.points = {{0, 48}, {100, 48}};
    env.fadeout = 0x100;
    int penv = b.Add(env);
    b.Put(0, 0, 0, "C-4", sq, 0x30, 8, 0x00);
    b.Fx(0, 4, 0, 8, 0x40);
    b.Fx(0, 8, 0, 8, 0xC0);
    b.Fx(0, 12, 0, 8, 0xFF);
    for (int r = 16; r < 24; r++) b.Fx(0, r, 0, P, r == 16 ? 0x0F : 0);
    for (int r = 24; r < 32; r++) b.Fx(0, r, 0, P, r == 24 ? 0x80 : 0);
    b.Put(0, 0, 1, "G-3", penv);
    b.Put(0, 20, 1, "off");
    b.Put(0, 32, 1, "G-3", penv, 0, 8, 0x20);  // the envelope's reach depends on the pan
    b.Put(0, 32, 0, "C-4", sq, 0x30, 8, 0xE0);
    for (int r = 33; r < 48; r++) b.Fx(0, r, 0, P, 0x03);
    return b.m;
}

Module ExtendedCommands() {
    Builder b("exx_commands", 1, 48);
    int pluck = b.Add(Plain(Pluck(6000, 7)));
    int sq = b.Add(Square());
    b.Put(0, 0, 0, "C-5", pluck, 0, E, 0x92);
    b.Fx(0, 1, 0, E, 0x93);
    b.Put(0, 2, 0, "C-5", pluck, 0, E, 0x90);
    b.Put(0, 4, 0, "C-5", pluck, 0, E, 0xD3);
    b.Put(0, 5, 0, "", pluck, 0x20, E, 0xD2);  // rogue note delay: the last note again
    b.Put(0, 6, 0, "C-5", pluck, 0, E, 0xD9);  // beyond the row: never plays
    b.Put(0, 8, 0, "G-4", pluck, 0, E, 0xC3);
    b.Put(0, 10, 0, "G-4", pluck, 0, E, 0xC0);
    b.Put(0, 12, 0, "G-4", pluck, 0, E, 0xC9);
    b.Put(0, 0, 1, "C-4", sq, 0x20);
    for (int r = 1; r < 8; r++) b.Fx(0, r, 1, E, 0xA4);
    for (int r = 8; r < 14; r++) b.Fx(0, r, 1, E, r == 8 ? 0xB6 : 0xB0);
    for (int r = 14; r < 18; r++) b.Fx(0, r, 1, E, 0xA0);
    b.Put(0, 20, 1, "C-4", sq, 0x30, E, 0xC2);
    b.Put(0, 22, 1, "", 0, 0x40);
    b.Put(0, 24, 1, "E-4", sq, 0x30, E, 0x31);
    b.Put(0, 25, 1, "C-5", 0, 0, 3, 0x04);
    for (int r = 26; r < 32; r++) b.Fx(0, r, 1, 3, 0);
    b.Put(0, 32, 0, "C-5", pluck, 0x30, 9, 0x08);
    b.Put(0, 34, 0, "C-5", pluck, 0x30, 9, 0x00);  // offset memory
    b.Put(0, 36, 0, "C-5", pluck, 0x30, 9, 0x30);  // past the end: silent
    b.Put(0, 38, 0, "C-5", pluck, 0x30, 9, 0x10);
    b.Put(0, 40, 2, "D-4", sq, 0x30, E, 0x95);
    b.Put(0, 44, 2, "D-4", sq, 0x30, E, 0xD1);
    return b.m;
}

Module EnvelopePosition() {
    Builder b("lxx_envpos", 1, 32);
    Instrument ins = Plain(SawLoop16(64));
    ins.vol.on = true;
    ins.vol.points = {{0, 64}, {16, 0}, {32, 64}, {64, 8}};
    ins.vol.sustain = 3;
    ins.pan.on = true;
    ins.pan.points = {{0, 0}, {64, 63}};
    int env = b.Add(ins);
    Instrument noSus = ins;
    noSus.vol.sustain = -1;
    int env2 = b.Add(noSus);
    b.Put(0, 0, 0, "C-4", env);
    b.Fx(0, 4, 0, L, 0x20);
    b.Fx(0, 8, 0, L, 0x08);
    b.Fx(0, 12, 0, L, 0x30);
    b.Fx(0, 16, 0, L, 0x00);
    b.Put(0, 20, 0, "off");
    b.Fx(0, 24, 0, L, 0x10);
    b.Put(0, 0, 1, "G-3", env2, 0x30);
    b.Fx(0, 6, 1, L, 0x28);  // the panning envelope stays: no sustain on the volume envelope
    b.Fx(0, 14, 1, L, 0x40);
    return b.m;
}

Module KeyOffEffect() {
    Builder b("kxx_keyoff", 1, 32);
    int env = b.Add(EnvelopeInstrument(0x400));
    Instrument plain = Plain(SquareLoop(32, 24000));
    plain.fadeout = 0x300;
    int noEnv = b.Add(plain);
    b.Put(0, 0, 0, "C-4", env, 0, K, 0x03);
    b.Put(0, 8, 0, "C-4", env, 0, K, 0x00);
    b.Put(0, 16, 0, "C-4", env, 0, K, 0x09);  // beyond the row: nothing
    b.Put(0, 24, 0, "", 0, 0, K, 0x01);
    b.Put(0, 0, 1, "E-4", noEnv, 0x30, K, 0x02);
    b.Put(0, 4, 1, "E-4", noEnv, 0, 0, 0);
    b.Put(0, 8, 1, "G-4", noEnv, 0, K, 0x00);  // K00: note ignored, volume restored, fading
    b.Put(0, 20, 1, "E-4", noEnv, 0x30);
    b.Put(0, 24, 1, "", 0, 0, K, 0x00);
    return b.m;
}

Module MultiRetrig() {
    Builder b("rxx_retrig", 1, 40);
    int pluck = b.Add(Plain(Pluck(8000, 3)));
    b.Put(0, 0, 0, "C-5", pluck, 0, R, 0x53);
    for (int r = 1; r < 6; r++) b.Fx(0, r, 0, R, 0);
    b.Put(0, 6, 0, "C-5", pluck, 0x30, R, 0x82);
    for (int r = 7; r < 10; r++) b.Fx(0, r, 0, R, 0);
    b.Put(0, 10, 0, "C-5", pluck, 0x20, R, 0xE3);
    for (int r = 11; r < 14; r++) b.Fx(0, r, 0, R, 0x02);
    b.Put(0, 14, 0, "C-5", pluck, 0, R, 0x64);
    for (int r = 15; r < 20; r++) b.Fx(0, r, 0, R, 0);
    b.Put(0, 20, 0, "C-5", pluck, 0x40, R, 0x75);
    b.Put(0, 22, 0, "", 0, 0, R, 0xF1);
    b.Put(0, 24, 0, "C-5", pluck, 0, R, 0x11);
    for (int r = 25; r < 30; r++) b.Fx(0, r, 0, R, 0);
    b.Put(0, 30, 1, "G-4", pluck, 0x30, R, 0x02);
    for (int r = 31; r < 40; r++) b.Put(0, r, 1, "", 0, 0xC0 + (r & 15), R, 0x93);
    return b.m;
}

Module GlobalTremor() {
    Builder b("global_tremor", 1, 48);
    int sq = b.Add(Square());
    b.Put(0, 0, 0, "", 0, 0, G, 0x20);
    b.Put(0, 0, 1, "C-4", sq, 0x40);
    b.Put(0, 0, 2, "G-3", sq, 0x30);
    b.Fx(0, 4, 0, G, 0x40);
    for (int r = 8; r < 16; r++) b.Fx(0, r, 0, H, r == 8 ? 0x04 : 0);
    for (int r = 16; r < 20; r++) b.Fx(0, r, 0, H, 0x30);
    b.Fx(0, 22, 0, G, 0x50);  // above 64: full
    for (int r = 24; r < 40; r++) b.Fx(0, r, 1, T, r == 24 ? 0x21 : (r == 32 ? 0x13 : 0));
    b.Fx(0, 40, 3, H, 0x08);  // a global slide in the rightmost channel
    b.Fx(0, 44, 3, H, 0x80);
    return b.m;
}

Module AutoVibrato() {
    Builder b("autovibrato", 1, 32);
    int ids[4];
    for (int type = 0; type < 4; type++) {
        Instrument ins = Plain(SquareLoop(32, 24000));
        ins.vibType = type;
        ins.vibDepth = 12;
        ins.vibRate = 8 + 8 * type;
        ins.vibSweep = type == 1 ? 0 : 40;
        ins.vol.on = true;
        ins.vol.points = {{0, 64}, {40, 40}};
        ins.vol.sustain = 1;
        ins.fadeout = 0x180;
        ids[type] = b.Add(ins);
    }
    for (int type = 0; type < 4; type++) {
        b.Put(0, 0, type, type % 2 ? "G-3" : "C-4", ids[type], 0x30);
        b.Put(0, 6 + 4 * type, type, "off");  // key-off during the sweep
        b.Put(0, 20, type, "E-4", ids[type], 0x30);
    }
    return b.m;
}

}  // namespace

std::vector<NamedModule> EffectModules() {
    std::vector<NamedModule> modules = {
        {"arpeggio", Arpeggio()},
        {"portamentos", Portamentos()},
        {"toneporta_volslide", TonePortaVolSlide()},
        {"vibrato", Vibrato()},
        {"tremolo", Tremolo()},
        {"volume_column", VolumeColumn()},
        {"envelopes", Envelopes()},
        {"fadeout_keyoff", FadeoutKeyOff()},
        {"flow", Flow()},
        {"pattern_loop", LoopBug()},
        {"speed_bpm", SpeedBpm()},
        {"finetune_relnote", FinetuneRelNote()},
        {"amiga_table", Amiga()},
        {"pingpong_16bit", PingPong16()},
        {"panning", Panning()},
        {"exx_commands", ExtendedCommands()},
        {"lxx_envpos", EnvelopePosition()},
        {"kxx_keyoff", KeyOffEffect()},
        {"rxx_retrig", MultiRetrig()},
        {"global_tremor", GlobalTremor()},
        {"autovibrato", AutoVibrato()},
    };
    for (NamedModule& nm : EnvelopeModules()) modules.push_back(std::move(nm));
    for (NamedModule& nm : NoteModules()) modules.push_back(std::move(nm));
    for (NamedModule& nm : FlowModules()) modules.push_back(std::move(nm));
    for (NamedModule& nm : FxModules()) modules.push_back(std::move(nm));
    for (NamedModule& nm : SongModules()) modules.push_back(std::move(nm));
    for (NamedModule& nm : TimingModules()) modules.push_back(std::move(nm));
    for (NamedModule& nm : PitchModules()) modules.push_back(std::move(nm));
    return modules;
}

}  // namespace xmtests
