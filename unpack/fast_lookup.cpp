// The fast loop's lookups in front of the main and distance tables (entries: unpack/fast.h),
// filled one run of prefixes per code, as the limits search settles them (ForEachSettledRun).
#include <array>

#include "unpack/fast.h"

namespace {

// An entry without its bits taken: the flags, the extra bits and the value of each symbol, as
// if no extra bit lay within the prefix; 0 for the table switch.
struct SymbolEntries {
    std::array<uint32_t, kMainSymbols> main;
    std::array<uint32_t, kDistanceSymbols> distance;
};

SymbolEntries MakeSymbolEntries() {
    SymbolEntries t{};
    auto entry = [](uint32_t flags, uint32_t extra, uint32_t value) {
        return flags | extra << kLookupExtraShift | value << kLookupValueShift;
    };
    for (uint32_t s = 0; s < 256; ++s) t.main[s] = entry(kLookupLiteral, 0, s);
    for (uint32_t s = kRepeatLastMatch; s < kFirstShortMatch; ++s) t.main[s] = entry(kLookupRecentMatch, 0, s - 256);
    for (uint32_t k = 0; k < 8; ++k) {
        t.main[kFirstShortMatch + k] = entry(kLookupShortMatch, shortBits[k], shortBases[k] + 1);
    }
    for (uint32_t k = 0; k < 28; ++k) t.main[kFirstLongMatch + k] = entry(0, lengthBits[k], lengthBases[k] + 3);
    for (uint32_t d = 0; d < kDistanceSymbols; ++d) t.distance[d] = entry(0, distanceBits[d], distanceBases[d] + 1);
    return t;
}

// Fills the lookup of `bits` bits for `table` from the symbols' entries.
void FillLookup(const DecodeTable& table, uint32_t bits, const uint32_t* symbolEntry, uint32_t* lookup) {
    uint32_t settled =
        ForEachSettledRun(table, bits, [&](uint32_t first, uint32_t stop, uint32_t length, uint32_t slot) {
            uint32_t e = symbolEntry[table.symbols[slot]];
            uint32_t extra = (e >> kLookupExtraShift) & 31;
            if (e == 0 || length + extra > bits) {
                // All the extra bits lie beyond the prefix (or there are none).
                if (e != 0) e |= length + extra;
                for (uint32_t p = first; p < stop; ++p) lookup[p] = e;
                return;
            }
            // The extra bits follow the code within the prefix: in a run that starts at a
            // multiple of its size, they are the run offset's top bits.
            e = (e & ~(31u << kLookupExtraShift)) | (length + extra);
            uint32_t step = bits - length - extra;
            for (uint32_t p = first; p < stop; ++p) lookup[p] = e + (((p - first) >> step) << kLookupValueShift);
        });
    for (uint32_t p = settled; p < (1u << bits); ++p) lookup[p] = 0;
}

}  // namespace

void BuildLzLookups() {
    static const SymbolEntries entries = MakeSymbolEntries();
    UnpackState& st = unpackState;
    FillLookup(st.mainTable, kMainLookupBits, entries.main.data(), st.mainLookup);
    FillLookup(st.distanceTable, kDistanceLookupBits, entries.distance.data(), st.distanceLookup);
}
