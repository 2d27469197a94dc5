// The visited-row record behind the end of a song. A song's flow from a row on depends only on
// the order, the row and the channels' pattern-loop counters, so a row that comes again with the
// same counters would repeat what followed it for ever: there the song has ended.
#include "sound/xm_internal.h"

namespace xmplay {

namespace {

uint64_t Mix(uint64_t h) {
    h ^= h >> 33;
    h *= 0xff51afd7ed558ccdull;
    h ^= h >> 33;
    h *= 0xc4ceb9fe1a85ec53ull;
    h ^= h >> 33;
    return h;
}

// True when the hash was in the table; adds it otherwise. The table starts over when it is half
// full: a loop that repeats is still found on its next turn, and probing stays short.
bool SeenLoopState(XmVisited& v, uint64_t hash) {
    if (hash == 0) hash = 1;
    constexpr uint32_t mask = XmVisited::loopStateSlots - 1;
    static_assert((XmVisited::loopStateSlots & mask) == 0, "a power of two");
    for (uint32_t i = uint32_t(hash) & mask;; i = (i + 1) & mask) {
        if (v.loopStates[i] == hash) return true;
        if (v.loopStates[i] == 0) break;
    }
    if (2 * (v.loopStateCount + 1) > XmVisited::loopStateSlots) {
        for (uint64_t& slot : v.loopStates) slot = 0;
        v.loopStateCount = 0;
    }
    uint32_t i = uint32_t(hash) & mask;
    while (v.loopStates[i] != 0) i = (i + 1) & mask;
    v.loopStates[i] = hash;
    v.loopStateCount++;
    return false;
}

}  // namespace

bool Revisited(XmVisited& visited, int order, int row, const XmChannel* channels, int count) {
    uint64_t position = uint64_t(order & 255) << 8 | uint64_t(row & 255);
    uint64_t hash = position;
    bool inLoop = false;
    for (int i = 0; i < count; i++) {
        if (channels[i].loopCount == 0) continue;
        inLoop = true;
        hash = Mix(hash ^ (uint64_t(i) << 40 | uint64_t(channels[i].loopCount) << 48));
    }
    if (inLoop) return SeenLoopState(visited, Mix(hash));
    uint64_t& word = visited.rows[position >> 6];
    uint64_t bit = uint64_t(1) << (position & 63);
    bool seen = (word & bit) != 0;
    word |= bit;
    return seen;
}

}  // namespace xmplay
