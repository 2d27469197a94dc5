// Test modules of effects found by the randomized comparison: each shows one rule of FT2's.
#include "tools/xmtests/builder.h"
#include "tools/xmtests/modules.h"

namespace xmtests {

namespace {

// The volume column's fine slides (Dx, Ux) share their memories with EBx and EAx, a 0 nibble there
// reusing them too; the two directions keep memories of their own.
Module FineVolumeMemory()
{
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

} // namespace

std::vector<NamedModule> FxModules()
{
    return {
        {"fx_finevol_memory", FineVolumeMemory()},
    };
}

} // namespace xmtests
