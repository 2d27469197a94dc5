// Test modules of notes and instruments: note delay, invalid instruments and samples, the note
// range, tone portamento targets and sample offsets.
#include "tools/xmtests/builder.h"
#include "tools/xmtests/modules.h"

namespace xmtests {

namespace {

// EDx: delayed key-offs with and without an instrument number, envelope or volume column; rogue
// delays (no note: the last one again); the volume column at the delay tick and after it.
Module NoteDelay() {
    Builder b("notes_delay", 1, 24);
    int env = b.Add(EnvelopeInstrument(0x300));
    Instrument plain = Plain(SawLoop16(64));
    plain.fadeout = 0x400;
    int noEnv = b.Add(plain);
    int sq = b.Add(Square());
    b.Put(0, 0, 0, "C-4", env, 0x30, 8, 0xC0);
    b.Put(0, 4, 0, "off", 0, 0, E, 0xD3);
    b.Put(0, 8, 0, "off", 0, 0x20, E, 0xD2);
    b.Put(0, 12, 0, "C-4", env, 0x30);
    b.Put(0, 14, 0, "off", env, 0, E, 0xD2);
    b.Put(0, 18, 0, "off");
    b.Put(0, 0, 1, "C-4", noEnv, 0x30, 8, 0xC0);
    b.Put(0, 4, 1, "off", 0, 0, E, 0xD3);
    b.Put(0, 6, 1, "", noEnv);
    b.Put(0, 8, 1, "C-4", noEnv, 0x30, 8, 0xC0);
    b.Put(0, 10, 1, "off", 0, 0x20, E, 0xD2);
    b.Put(0, 12, 1, "C-4", noEnv, 0x30);
    b.Put(0, 14, 1, "off", noEnv, 0, E, 0xD2);
    b.Put(0, 18, 1, "C-4", noEnv, 0x30);
    b.Put(0, 19, 1, "off", 0, 0, E, 0xD2);
    b.Fx(0, 20, 1, C, 0x30);  // audible again, and not fading
    b.Put(0, 0, 2, "C-4", sq, 0x20);
    b.Put(0, 2, 2, "", 0, 0, E, 0xD2);
    b.Put(0, 4, 2, "", sq, 0, E, 0xD3);
    b.Put(0, 6, 2, "E-4", 0, 0x30, E, 0xD1);
    b.Put(0, 8, 2, "", 0, 0x40, E, 0xD4);
    b.Put(0, 10, 2, "", 0, 0x85, E, 0xD2);
    b.Put(0, 0, 3, "C-4", sq, 0xC4, E, 0xD2);
    b.Put(0, 2, 3, "G-4", 0, 0x65, E, 0xD1);
    b.Put(0, 4, 3, "C-5", sq, 0xF8, E, 0xD2);
    b.Put(0, 6, 3, "E-5", 0, 0xF8);
    b.Put(0, 8, 3, "G-4", sq, 0x30, E, 0xD3);
    b.Put(0, 10, 3, "", 0, 0x75, E, 0xD3);
    return b.m;
}

// The note a delay without note plays again: the last note of the channel, whether it played, set
// a tone portamento's target or lay outside the range (then nothing plays); a key-off between
// leaves it.
Module DelayNoteMemory() {
    Builder b("notes_delay_memory", 1, 16);
    int env = b.Add(EnvelopeInstrument(0x100));
    int sq = b.Add(Square());
    b.Put(0, 0, 0, "C-4", env, 0x30, 8, 0x00);
    b.Put(0, 2, 0, "off");
    b.Put(0, 4, 0, "", 0, 0, E, 0xD2);
    b.Put(0, 0, 1, "C-4", sq, 0x30, 8, 0xFF);
    b.Put(0, 2, 1, "G-4", 0, 0, 3, 0x40);
    b.Put(0, 6, 1, "", 0, 0, E, 0xD2);
    b.Put(0, 8, 1, "C-4", sq, 0x30);
    b.Put(0, 10, 1, "B-7", sq);
    b.Put(0, 12, 1, "", 0, 0, E, 0xD2);
    return b.m;
}

// An empty sample of an instrument: a note mapped to it is cut but takes its default volume and
// panning, which an instrument number alone brings back later.
Module EmptySample() {
    Builder b("notes_empty_sample", 1, 16);
    Instrument multi = Plain(SawLoop16(64));
    Sample empty;
    empty.volume = 8;
    empty.pan = 255;
    multi.samples.push_back(empty);
    for (int k = 60; k < 96; k++) multi.sampleMap[k] = 1;  // C-5 up: the empty sample
    int ins = b.Add(multi);
    int sq = b.Add(Square());
    b.Put(0, 0, 0, "C-4", ins, 0, 8, 0x40);
    b.Put(0, 4, 0, "C-5", ins);
    b.Vol(0, 6, 0, 0x40);  // the voice stopped: nothing to hear
    b.Put(0, 8, 0, "", ins);
    b.Put(0, 10, 0, "C-4");
    b.Put(0, 0, 1, "G-3", sq, 0x20);
    b.Put(0, 4, 1, "C-5", ins, 0, 8, 0xC0);
    b.Put(0, 6, 1, "", sq);
    b.Put(0, 8, 1, "A-3");
    b.Put(0, 12, 1, "A-3", sq);
    return b.m;
}

// Where the reference player is known to differ from FT2 (FT2's own test modules show it): an
// instrument number past the module's instruments, or a sample slot without header, cuts the note
// and plays as an empty sample at volume 0 and centre panning, and while such an instrument plays
// the envelopes of the last valid one stand still; a lone instrument number restarts them only
// when a valid instrument plays.
Module InvalidInstrument() {
    Builder b("notes_invalid_ft2", 1, 24);
    Instrument env = Plain(SawLoop16(64));
    env.vol.on = true;
    env.vol.points = {{0, 64}, {8, 16}, {40, 64}};
    int withEnv = b.Add(env);
    Instrument multi = Plain(SquareLoop(32, 24000));
    for (int k = 72; k < 96; k++) multi.sampleMap[k] = 5;  // C-6 up: a slot without header
    int slots = b.Add(multi);
    constexpr int invalid = 9;
    b.Put(0, 0, 0, "C-4", withEnv);
    b.Put(0, 3, 0, "", invalid);      // the envelope restarts: a valid instrument plays
    b.Put(0, 6, 0, "C-4");            // cut; the envelope stands still
    b.Put(0, 10, 0, "", withEnv);     // volume 0, no restart
    b.Put(0, 12, 0, "E-4", 0, 0x50);  // the envelope goes on from where it stood
    b.Put(0, 0, 1, "C-4", slots, 0x40, 8, 0x40);
    b.Put(0, 4, 1, "C-6", slots);
    b.Put(0, 6, 1, "", slots);
    b.Put(0, 8, 1, "C-4");
    b.Put(0, 10, 1, "C-4", 0, 0x30);
    b.Put(0, 14, 2, "G-3", slots, 0x40, 8, 0x40);
    b.Put(0, 16, 2, "C-4", invalid, 0x30, 8, 0xF0);
    b.Put(0, 18, 2, "", slots);
    b.Put(0, 20, 2, "G-3");
    b.Put(0, 22, 2, "G-3", 0, 0x30);
    return b.m;
}

// Notes outside FT2's range (0..118 after the relative note) play nothing and leave the note that
// sounds as it is, except that an instrument number still brings back its volume; the notes at
// both ends of the range play.
Module NoteRange() {
    Builder b("notes_range", 1, 32);
    Instrument high = Plain(SquareLoop(32, 24000));
    high.samples[0].relNote = 24;
    int hi = b.Add(high);
    Instrument low = Plain(SawLoop16(64));
    low.samples[0].relNote = -13;
    int lo = b.Add(low);
    b.Put(0, 0, 0, "C-4", hi, 0x30);
    b.Put(0, 4, 0, "B-7", 0, 0x20);  // B-9: ignored
    b.Put(0, 8, 0, "A#7", 0, 0x20);  // A#9: the top of the range
    b.Put(0, 12, 0, "C-4", hi, 0x30);
    b.Put(0, 14, 0, "B-7");
    b.Put(0, 18, 0, "B-7", hi);  // the volume comes back, the note stays
    b.Put(0, 0, 1, "C-4", lo, 0x30);
    b.Put(0, 4, 1, "B-0", 0, 0x20);  // A#(-1): ignored
    b.Put(0, 8, 1, "C#1", 0, 0x20);  // C-0: the bottom of the range
    b.Put(0, 12, 1, "G-2", lo, 0x30);
    b.Put(0, 16, 1, "C-0");
    b.Put(0, 20, 1, "C-0", lo, 0x30);
    return b.m;
}

// Tone portamento: the direction is fixed when the target is set, so a slide that overshot it
// (2xx below a target reached from below) returns at once, while after a target equal to the
// period it slides back gradually; Mx with 3xx slides twice; an instrument number restores the volume without
// switching the sample; targets at both ends of the note range, and past it (ignored).
Module TonePortaTargets() {
    Builder b("notes_porta", 1, 32);
    int sq = b.Add(Square());
    int env = b.Add(EnvelopeInstrument(0x200));
    Instrument high = Plain(SquareLoop(32, 24000));
    high.samples[0].relNote = 24;
    int hi = b.Add(high);
    Instrument flat = high;
    flat.samples[0].finetune = -16;
    int hiFlat = b.Add(flat);
    b.Put(0, 0, 0, "C-4", sq, 0x30, 8, 0x00);
    b.Put(0, 2, 0, "G-4", 0, 0, 3, 0x20);
    b.Fx(0, 3, 0, 3, 0);
    b.Fx(0, 6, 0, 2, 0x30);
    for (int r = 8; r < 12; r++) b.Fx(0, r, 0, 3, 0);
    b.Fx(0, 12, 0, 1, 0x30);
    for (int r = 14; r < 18; r++) b.Fx(0, r, 0, 3, 0x04);
    b.Put(0, 20, 0, "C-4", sq, 0x30, 8, 0x00);
    b.Put(0, 22, 0, "C-4", 0, 0, 3, 0x10);
    b.Fx(0, 24, 0, 2, 0x20);
    for (int r = 26; r < 30; r++) b.Fx(0, r, 0, 3, 0);
    b.Put(0, 0, 1, "E-3", env, 0x20);
    b.Put(0, 4, 1, "B-3", 0, 0xF2, 3, 0x00);  // Mx with 3xx: twice per tick
    for (int r = 5; r < 8; r++) b.Vol(0, r, 1, 0xF0);
    b.Put(0, 8, 1, "E-3", sq, 0, 3, 0x08);  // the envelope restarts, the sample stays
    for (int r = 9; r < 14; r++) b.Fx(0, r, 1, 5, 0x02);
    b.Put(0, 16, 1, "off", env, 0, 3, 0x08);  // key-off, volume back, no restart
    b.Put(0, 0, 2, "C-4", hi, 0x30, 8, 0xFF);
    b.Put(0, 2, 2, "B-7", 0, 0, 3, 0xFF);  // past the table: the target stays
    for (int r = 3; r < 6; r++) b.Fx(0, r, 2, 3, 0);
    b.Put(0, 6, 2, "A#7", 0, 0, 3, 0xFF);
    for (int r = 7; r < 10; r++) b.Fx(0, r, 2, 3, 0);
    b.Put(0, 12, 2, "C-4", hiFlat, 0x30, 8, 0xFF);
    b.Put(0, 14, 2, "B-7", 0, 0, 3, 0xFF);  // past the range whatever the finetune
    for (int r = 15; r < 18; r++) b.Fx(0, r, 2, 3, 0);
    Instrument low = Plain(SquareLoop(4, 24000));
    low.samples[0].relNote = -13;
    int lo = b.Add(low);
    b.Put(0, 20, 2, "C-2", lo, 0x30, 8, 0xFF);
    b.Put(0, 22, 2, "C#1", 0, 0, 3, 0xFF);  // C-0: the bottom of the range
    for (int r = 23; r < 26; r++) b.Fx(0, r, 2, 3, 0);
    return b.m;
}

// 9xx: the offset is remembered only when a note plays with it (not beside a tone portamento); an
// offset at or past the end (the loop end of a looped sample) silences the note.
Module SampleOffsets() {
    Builder b("notes_offset", 1, 32);
    int pluck = b.Add(Plain(Pluck(6000, 5)));
    Sample part = Pluck(4000, 9);
    part.loopType = 1;
    part.loopStart = 500;
    part.loopLength = 1500;
    int looped = b.Add(Plain(part));
    int sq = b.Add(Square());
    b.Put(0, 0, 0, "C-5", pluck, 0, 9, 0x08);
    b.Put(0, 2, 0, "C-5", pluck, 0, 9, 0x00);
    b.Put(0, 4, 0, "C-5", pluck);
    b.Put(0, 6, 0, "C-5", 0, 0, 9, 0x00);
    b.Put(0, 12, 0, "C-5", pluck, 0, 9, 0x17);
    b.Put(0, 14, 0, "C-5", pluck, 0, 9, 0x18);  // past the end
    b.Put(0, 16, 0, "C-5", pluck, 0, 9, 0x00);
    b.Put(0, 18, 0, "C-5", pluck, 0x30, 9, 0x10);
    b.Put(0, 0, 1, "G-4", looped, 0, 9, 0x06);
    b.Put(0, 4, 1, "G-4", looped, 0, 9, 0x07);  // inside the sample but past the loop end
    b.Put(0, 8, 1, "G-4", looped, 0, 9, 0x01);
    b.Put(0, 0, 2, "C-4", sq, 0x30, 8, 0x40);
    b.Put(0, 12, 2, "C-5", pluck, 0x30, 9, 0x04);
    b.Put(0, 14, 2, "E-5", 0, 0xF8, 9, 0x10);  // beside a tone portamento: ignored
    b.Put(0, 16, 2, "C-5", pluck, 0x30, 9, 0x00);
    return b.m;
}

// Where the reference player is known to differ from FT2 (FT2's own test modules show it): a note
// outside the range with an instrument number leaves the sample playing but takes that
// instrument's fadeout; a note one below the range plays its sample at the pitch the channel had.
Module NoteRangeFt2() {
    Builder b("notes_range_ft2", 1, 16);
    Instrument slow = Plain(SawLoop16(64));
    slow.fadeout = 0x80;
    int a = b.Add(slow);
    Instrument fast = Plain(SquareLoop(32, 24000));
    fast.samples[0].relNote = 24;
    fast.fadeout = 0x800;
    int f = b.Add(fast);
    Instrument low = Plain(SawLoop16(64));
    low.samples[0].relNote = -13;
    int lo = b.Add(low);
    b.Put(0, 0, 0, "C-4", a);
    b.Put(0, 4, 0, "B-7", f);
    b.Put(0, 6, 0, "off", 0, 0x50);
    b.Put(0, 0, 1, "C-4", f, 0x30);
    b.Put(0, 4, 1, "C-1", lo, 0x30);
    b.Put(0, 8, 1, "G-3", a, 0x30);
    b.Put(0, 12, 1, "C-1", lo);
    return b.m;
}

// Where the reference player (older than the fix its authors made for this) differs from FT2: a
// 9xx without a note to play, beside an instrument number alone or a key-off, does not change the
// offset memory.
Module OffsetWithoutNote() {
    Builder b("notes_offset_ft2", 1, 8);
    int pluck = b.Add(Plain(Pluck(6000, 5)));
    b.Put(0, 0, 0, "C-5", pluck, 0, 9, 0x08);
    b.Put(0, 2, 0, "", pluck, 0, 9, 0x04);
    b.Put(0, 4, 0, "C-5", 0, 0, 9, 0x00);
    b.Put(0, 6, 0, "off", 0, 0, 9, 0x12);
    b.Put(0, 7, 0, "C-5", pluck, 0, 9, 0x00);
    return b.m;
}

}  // namespace

std::vector<NamedModule> NoteModules() {
    return {
        {"notes_delay", NoteDelay()},
        {"notes_delay_memory", DelayNoteMemory()},
        {"notes_empty_sample", EmptySample()},
        {"notes_invalid_ft2", InvalidInstrument()},
        {"notes_range", NoteRange()},
        {"notes_range_ft2", NoteRangeFt2()},
        {"notes_porta", TonePortaTargets()},
        {"notes_offset", SampleOffsets()},
        {"notes_offset_ft2", OffsetWithoutNote()},
    };
}

}  // namespace xmtests
