// What the two decoding loops (DecodeLoopReference in unpack/lz.cpp, DecodeLoopFast in
// unpack/fast_lz.cpp) do the same way, in one place: the symbol of a code, the ring of recent
// distances, the end of the packed bytes and the lengths that far matches gain.
#pragma once

#include <cstdint>

#include "unpack/unpack.h"

// Length of the code that the left-aligned value v (lowest bit cleared) starts with.
inline uint32_t SearchCodeLength(const DecodeTable& table, uint32_t v) {
    for (uint32_t length = 1; length <= 14; ++length) {
        if (v < table.limits[length]) return length;
    }
    return 15;
}

// Symbol of the code of `length` bits that v starts with.
inline uint32_t SymbolAt(const DecodeTable& table, uint32_t v, uint32_t length) {
    uint32_t index = ((v - table.limits[length - 1]) >> (16 - length)) + table.firstIndex[length];
    if (index >= table.symbolCount) index = 0;
    return table.symbols[index];
}

// The prefixes of `bits` bits (at most 15) whose code the limits search settles within the prefix,
// in runs of one code each: calls fill(first, stop, length, slot) for prefixes first..stop - 1 in
// order, `slot` being the slot of `symbols` that SymbolAt reads for them, and returns the first
// prefix after the runs (every one from there on starts a longer code). A prefix settles the result
// when the search, run on the prefix with all lower bits 0, stops at a length no longer than the
// prefix: every limit up to that length is then a multiple of 2^(16 - length) or the clamp 0xFFFF,
// so every value with the prefix gives the same length and symbol. The search stops at length L for
// the prefixes from where length L - 1 stopped up to limits[L] / 2^(16 - bits), rounded up.
// Where L - 1 stopped is a multiple of 2^(bits - L) (limits[L - 1] is a multiple of 2^(17 - L)
// there), so the prefixes of length L come in whole runs of that many, one run per code (the last
// one perhaps cut short), each of one symbol, and each starting at a multiple of its size.
template <typename Fill>
uint32_t ForEachSettledRun(const DecodeTable& table, uint32_t bits, Fill fill) {
    const uint32_t shift = 16 - bits;
    uint32_t prefix = 0;
    for (uint32_t length = 1; length <= bits; ++length) {
        uint32_t end = (table.limits[length] + (1u << shift) - 1) >> shift;
        if (prefix >= end) continue;
        uint32_t run = 1u << (bits - length);
        // Each run is one code further on: the index that SymbolAt finds grows by one per run.
        uint32_t index = ((prefix << shift) - table.limits[length - 1]) >> (16 - length);
        index += table.firstIndex[length];
        while (prefix < end) {
            uint32_t stop = end - prefix < run ? end : prefix + run;
            fill(prefix, stop, length, index < table.symbolCount ? index : 0);
            ++index;
            prefix = stop;
        }
    }
    return prefix;
}

inline void PushDistance(uint32_t distance) {
    UnpackState& st = unpackState;
    st.recentDistances[st.recentCount % 4] = distance;
    st.recentCount++;
}

// True when a bit beyond the packed bytes really held in the input buffer has been consumed.
inline bool InputOverrun() {
    const UnpackState& st = unpackState;
    return static_cast<uint64_t>(st.inputPos) * 8 + st.bitOffset > static_cast<uint64_t>(st.inputEnd) * 8;
}

// A match of symbols 270..297 is one byte longer from distance 0x2000 on and one more from
// 0x40000 on; a match at a recent distance (257..260) gains one byte more from 257 on.
inline uint32_t FarMatchBonus(uint32_t distance) {
    return (distance >= 0x2000 ? 1u : 0u) + (distance >= 0x40000 ? 1u : 0u);
}
inline uint32_t RecentMatchBonus(uint32_t distance) { return (distance >= 257 ? 1u : 0u) + FarMatchBonus(distance); }

// Writes the reset's zeros from writePos to the end of the window.
void ClearUnwrittenWindow(uint32_t writePos);

// Before a match at `distance` from writePos. A match that reaches back beyond the bytes written
// since the reset (a distance above writePos, or 0, which copies each byte onto itself) reads
// the reset's zeros, which are written first. Until the window has been written all round,
// writePos has not wrapped since the last flush exactly when it is not below flushedPos (fewer
// than 2^20 bytes are ever pending).
inline void PrepareMatchSource(uint32_t writePos, uint32_t flushedPos, uint32_t distance) {
    if (distance - 1 >= writePos && !unpackState.windowFilled && writePos >= flushedPos) {
        ClearUnwrittenWindow(writePos);
    }
}

void DecodeLoopReference();
void DecodeLoopFast();
