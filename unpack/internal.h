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
