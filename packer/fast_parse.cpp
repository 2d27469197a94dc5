// The fastest level's parse: no chains, only about the newest positions of each 8-byte and 4-byte
// hash, scored with whole-bit estimates of what a symbol costs. The last distance is tried first:
// a match there is the cheapest there is, and its bytes are nearly always in cache.
#include <algorithm>
#include <bit>
#include <cstring>

#include "packer/internal.h"

namespace packer {

namespace {

// Bits a literal is taken to cost when a match is weighed against the literals it replaces.
constexpr uint32_t kLiteralBits = 6;
// The 8-byte table: 2^kLongBits buckets of the newest position. It finds the long matches far back
// that make most of the gain on text; the 4-byte table, of about the two newest positions, finds
// the short ones close by. More ways find a little more, and cost more than they find.
constexpr uint32_t kLongBits = 19;
constexpr uint32_t kLongWays = 1;
constexpr uint32_t kShortBits = 14;
constexpr uint32_t kShortWays = 2;
// Once a match this long is found, the 4-byte table is not asked.
constexpr uint32_t kLongEnough = 8;
// A match this long is taken without looking for a longer one.
constexpr uint32_t kNiceLength = 64;
constexpr uint32_t kMaxLength = 260;

// Table entries: a position in the low bits, and above it bits of the hash that did not pick the
// bucket, so that most candidates that cannot match are passed over without reading them. The
// positions count on from one buffer to the next (modulo 2^kPositionBits), so that a new piece
// needs no pass over the tables.
constexpr uint32_t kPositionBits = 21;
constexpr uint32_t kPositionMask = (1u << kPositionBits) - 1;
constexpr uint32_t kTagBits = 32 - kPositionBits;

uint64_t Load64(const unsigned char* p) {
    uint64_t v;
    std::memcpy(&v, p, 8);
    if constexpr (std::endian::native == std::endian::big) v = __builtin_bswap64(v);
    return v;
}

uint32_t Load32(const unsigned char* p) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    if constexpr (std::endian::native == std::endian::big) v = __builtin_bswap32(v);
    return v;
}

uint16_t Load16(const unsigned char* p) {
    uint16_t v;
    std::memcpy(&v, p, 2);
    return v;
}

constexpr uint64_t kLongMultiplier = 0x9E3779B97F4A7C15ull;
uint32_t LongBucket(uint64_t l) { return static_cast<uint32_t>(l >> (64 - kLongBits)); }
uint32_t LongTag(uint64_t l) { return static_cast<uint32_t>(l >> (64 - kLongBits - kTagBits)) << kPositionBits; }

// Where a position goes in each table, and the tag it carries there. Tables smaller than the
// largest take the low bits of the bucket number.
struct Keys {
    uint32_t longSlot;
    uint32_t longTag;
    uint32_t shortSlot;
    uint32_t shortTag;
    Keys(const unsigned char* p, uint32_t longMask, uint32_t shortMask) {
        uint64_t l = Load64(p) * kLongMultiplier;
        longSlot = (LongBucket(l) & longMask) * kLongWays;
        longTag = LongTag(l);
        uint32_t s = Load32(p) * 2654435761u;
        shortSlot = ((s >> (32 - kShortBits)) & shortMask) * kShortWays;
        shortTag = (s >> (32 - kShortBits - kTagBits)) << kPositionBits;
    }
};

struct Choice {
    int32_t score;  // bits saved against literals
    Token token;
};

int32_t RecentCost(uint32_t length, uint32_t distance) {
    uint32_t c = LengthCode(length - 2 - RecentBonus(distance));
    return static_cast<int32_t>(9 + lengthBits[c]);
}

constexpr int32_t kRepeatCost = 7;

struct Parser {
    uint32_t* longs;
    uint32_t* shorts;
    uint32_t longMask;
    uint32_t shortMask;
    uint32_t origin;  // table position of data[0]
    const unsigned char* data;
    uint32_t end;  // nothing at or past it is read

    Keys KeysAt(uint32_t pos) const { return Keys(data + pos, longMask, shortMask); }
    uint32_t TablePosition(uint32_t pos) const { return (pos + origin) & kPositionMask; }

    void Prefetch(uint32_t pos) const {
        if (pos + 8 > end) return;
        Keys keys = KeysAt(pos);
        __builtin_prefetch(&longs[keys.longSlot], 1);
        __builtin_prefetch(&shorts[keys.shortSlot], 1);
    }

    // Enters `pos` in its buckets, in the way its low bits pick: a store that waits for no load.
    // Each bucket then holds about the newest positions of its hash.
    void Enter(uint32_t pos, const Keys& keys) {
        longs[keys.longSlot + (pos & (kLongWays - 1))] = TablePosition(pos) | keys.longTag;
        shorts[keys.shortSlot + (pos & (kShortWays - 1))] = TablePosition(pos) | keys.shortTag;
    }

    void Insert(uint32_t pos) {
        if (pos + 8 <= end) Enter(pos, KeysAt(pos));
    }

    // A position inside a match goes in the 8-byte table only: the long matches that follow
    // start anywhere, the short ones mostly where a match or a literal did.
    void InsertLong(uint32_t pos) {
        uint64_t l = Load64(data + pos) * kLongMultiplier;
        longs[(LongBucket(l) & longMask) * kLongWays + (pos & (kLongWays - 1))] = TablePosition(pos) | LongTag(l);
    }

    void Consider(Choice& best, const unsigned char* p, uint32_t here, uint32_t entry, uint32_t tag, uint32_t avail,
                  uint32_t maxDistance) const {
        if ((entry & ~kPositionMask) != tag) return;
        uint32_t distance = (here - entry) & kPositionMask;
        if (distance - 1 >= maxDistance) return;
        const unsigned char* there = p - distance;
        if (Load32(there) != Load32(p)) return;
        uint32_t bonus = MatchBonus(distance);
        uint32_t len = CommonLength(p, there, std::min(avail, 258 + bonus));
        int32_t gain = static_cast<int32_t>(len * kLiteralBits);
        if (len < 3 + bonus || gain <= best.score) return;
        uint32_t cost = 12 + lengthBits[LengthCode(len - 3 - bonus)] + distanceBits[DistanceCode(distance - 1)];
        int32_t score = gain - static_cast<int32_t>(cost);
        if (score > best.score) {
            best = {score, {static_cast<uint16_t>(kFirstLongMatch), static_cast<uint16_t>(len), distance}};
        }
    }

    // The best match at `pos` under `state`; `pos` is entered in the tables. Of the recent
    // distances only the newest is tried: the older ones seldom beat what the tables find.
    Choice Find(uint32_t pos, const LzState& state) {
        Choice best{0, {0, 0, 0}};
        const unsigned char* p = data + pos;
        uint32_t avail = std::min(end - pos, kMaxLength);
        uint32_t maxDistance = std::min(pos, kWindowSize);
        if (avail < 3) return best;
        Prefetch(pos + 1);
        uint32_t distance = state.recent[(state.recentCount - 1) & 3];
        if (distance - 1 < maxDistance && Load16(p - distance) == Load16(p)) {
            uint32_t len = CommonLength(p, p - distance, avail);
            uint32_t last = static_cast<uint32_t>(state.lastLength);
            if (distance == state.lastDistance && last != 0 && len >= last) {
                best = {static_cast<int32_t>(last * kLiteralBits) - kRepeatCost,
                        {static_cast<uint16_t>(kRepeatLastMatch), static_cast<uint16_t>(last), distance}};
            }
            len = std::min(len, RecentMax(distance));
            int32_t score =
                len >= RecentMin(distance) ? static_cast<int32_t>(len * kLiteralBits) - RecentCost(len, distance) : 0;
            if (score > best.score) {
                best = {score, {static_cast<uint16_t>(kFirstRecentMatch), static_cast<uint16_t>(len), distance}};
            }
        }
        if (pos + 8 > end) return best;
        Keys keys = KeysAt(pos);
        uint32_t longOld[kLongWays];
        uint32_t shortOld[kShortWays];
        std::memcpy(longOld, &longs[keys.longSlot], sizeof longOld);
        std::memcpy(shortOld, &shorts[keys.shortSlot], sizeof shortOld);
        Enter(pos, keys);
        if (best.token.length >= kNiceLength) return best;
        uint32_t here = TablePosition(pos);
        for (uint32_t w = 0; w < kLongWays; ++w) Consider(best, p, here, longOld[w], keys.longTag, avail, maxDistance);
        for (uint32_t w = 0; w < kShortWays && best.token.length < kLongEnough; ++w) {
            Consider(best, p, here, shortOld[w], keys.shortTag, avail, maxDistance);
        }
        return best;
    }
};

Parser ParserOver(FastFinder& f, const unsigned char* data, uint32_t end) {
    return Parser{f.longs.data(), f.shorts.data(), f.longMask, f.shortMask, f.origin, data, end};
}

}  // namespace

void ClearFastFinder(FastFinder& f, uint32_t size) {
    // About a bucket per position, up to the largest tables.
    uint32_t bits = static_cast<uint32_t>(std::bit_width(size));
    f.longMask = (1u << std::clamp(bits, 8u, kLongBits)) - 1;
    f.shortMask = (1u << std::clamp(bits, 8u, kShortBits)) - 1;
    f.longs.assign((size_t{f.longMask} + 1) * kLongWays, 0);
    f.shorts.assign((size_t{f.shortMask} + 1) * kShortWays, 0);
    f.origin = 0;
}

void SlideFastFinder(FastFinder& f, uint32_t shift) { f.origin = (f.origin + shift) & kPositionMask; }

void FillFastFinder(FastFinder& f, const unsigned char* data, uint32_t count, uint32_t size) {
    Parser parser = ParserOver(f, data, size);
    for (uint32_t pos = 0; pos < count; ++pos) parser.Insert(pos);
}

void FastParse(FastFinder& f, const unsigned char* data, uint32_t begin, uint32_t end, LzState& state,
               std::vector<Token>& out) {
    Parser parser = ParserOver(f, data, end);
    out.reserve(out.size() + (end - begin) / 3);
    uint32_t pos = begin;
    while (pos < end) {
        Choice best = parser.Find(pos, state);
        if (best.score <= 0) {
            out.push_back({data[pos], 0, 0});
            ++pos;
            continue;
        }
        Token t = best.token;
        if (t.symbol == kFirstLongMatch) {
            t.symbol = static_cast<uint16_t>(kFirstLongMatch + LengthCode(t.length - 3 - MatchBonus(t.distance)));
        }
        out.push_back(t);
        ApplyToken(state, t);
        uint32_t stop = pos + t.length;
        parser.Prefetch(stop);
        for (uint32_t q = pos + 1, last = std::min(stop, end - std::min(end, 7u)); q < last; ++q) parser.InsertLong(q);
        pos = stop;
    }
}

}  // namespace packer
