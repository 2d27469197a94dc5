// Test modules of notes and instruments: note delay, invalid instruments and samples, the note
// range, tone portamento targets and sample offsets.
#include "tools/xmtests/builder.h"
#include "tools/xmtests/modules.h"

namespace xmtests {

namespace {

// EDx: delayed key-offs with and without an instrument number, envelope or volume column; rogue
// delays (no note: the last one again); the volume column at the delay tick and after it.
Module NoteDelay()
{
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
    b.Put(0, 18, 1, "off");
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


// An empty sample of an instrument: a note mapped to it is cut but takes its default volume and
// panning, which an instrument number alone brings back later.
Module EmptySample()
{
    Builder b("notes_empty_sample", 1, 16);
    Instrument multi = Plain(SawLoop16(64));
    Sample empty;
    empty.volume = 8;
    empty.pan = 255;
    multi.samples.push_back(empty);
    for (int k = 60; k < 96; k++) multi.sampleMap[k] = 1; // C-5 up: the empty sample
    int ins = b.Add(multi);
    int sq = b.Add(Square());
    b.Put(0, 0, 0, "C-4", ins, 0, 8, 0x40);
    b.Put(0, 4, 0, "C-5", ins);
    b.Vol(0, 6, 0, 0x40); // the voice stopped: nothing to hear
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
Module InvalidInstrument()
{
    Builder b("notes_invalid_ft2", 1, 24);
    Instrument env = Plain(SawLoop16(64));
    env.vol.on = true;
    env.vol.points = {{0, 64}, {8, 16}, {40, 64}};
    int withEnv = b.Add(env);
    Instrument multi = Plain(SquareLoop(32, 24000));
    for (int k = 72; k < 96; k++) multi.sampleMap[k] = 5; // C-6 up: a slot without header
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
Module NoteRange()
{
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
    b.Put(0, 18, 0, "B-7", hi);      // the volume comes back, the note stays
    b.Put(0, 0, 1, "C-4", lo, 0x30);
    b.Put(0, 4, 1, "B-0", 0, 0x20);  // A#(-1): ignored
    b.Put(0, 8, 1, "C#1", 0, 0x20);  // C-0: the bottom of the range
    b.Put(0, 12, 1, "G-2", lo, 0x30);
    b.Put(0, 16, 1, "C-0");
    b.Put(0, 20, 1, "C-0", lo, 0x30);
    return b.m;
}

// Where the reference player is known to differ from FT2 (FT2's own test modules show it): a note
// outside the range with an instrument number leaves the sample playing but takes that
// instrument's fadeout; a note one below the range plays its sample at the pitch the channel had.
Module NoteRangeFt2()
{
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

} // namespace

std::vector<NamedModule> NoteModules()
{
    return {
        {"notes_delay", NoteDelay()},
        {"notes_empty_sample", EmptySample()},
        {"notes_invalid_ft2", InvalidInstrument()},
        {"notes_range", NoteRange()},
        {"notes_range_ft2", NoteRangeFt2()},
    };
}

} // namespace xmtests
