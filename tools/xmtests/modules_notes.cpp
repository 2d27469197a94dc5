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

} // namespace

std::vector<NamedModule> NoteModules()
{
    return {
        {"notes_delay", NoteDelay()},
    };
}

} // namespace xmtests
