// Match finder (hash chains over the 1 MiB window and the stretch being packed) and the LZ parsers: a lazy one, used to
// learn what symbols cost and to estimate, and the shortest-path one whose result is written.
// Both pick only what the decoder can express: each kind of match has its own length range per
// distance.
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

#include "packer/internal.h"

namespace packer {

namespace {

constexpr uint32_t kHashBits = 17;
constexpr uint32_t kNiceLength = 160;
constexpr uint32_t kMaxLength = 260;
// Matches kept per stretch at most (4 bytes each); past it they are found again when asked for.
constexpr size_t kCacheBudget = 6u << 20;
// Positions sharing two bytes looked at for the matches shorter than the chains' hash.
constexpr int kShortSteps = 8;
// Tree mode: the roots by a hash of this many bits, and the longest matches kept per position.
constexpr uint32_t kTreeHashBits = 18;
constexpr uint32_t kTreeKeep = 8;

uint32_t Hash3(const unsigned char* p, uint32_t bits = kHashBits) {
    uint32_t v = (static_cast<uint32_t>(p[0]) << 16) | (static_cast<uint32_t>(p[1]) << 8) | p[2];
    return (v * 2654435761u) >> (32 - bits);
}

// Chains on more bytes than four hold far fewer positions each, so that a short walk reaches the
// long matches that text has far back.
uint32_t HashN(const unsigned char* p, uint32_t n) {
    uint64_t v = 0;
    for (uint32_t k = 0; k < n; ++k) v = v << 8 | p[k];
    return static_cast<uint32_t>((v * 0x9E3779B97F4A7C15ull) >> (64 - kHashBits));
}

uint32_t Hash4(const unsigned char* p) {
    uint32_t v = (static_cast<uint32_t>(p[0]) << 24) | (static_cast<uint32_t>(p[1]) << 16) |
                 (static_cast<uint32_t>(p[2]) << 8) | p[3];
    return (v * 2654435761u) >> (32 - kHashBits);
}

struct Candidate {
    Token token;
    float savings;
};

float MatchPrice(const Prices& prices, uint32_t length, uint32_t distance) {
    uint32_t k = LengthCode(length - 3 - MatchBonus(distance));
    uint32_t d = DistanceCode(distance - 1);
    return prices.main[kFirstLongMatch + k] + lengthBits[k] + prices.dist[d] + distanceBits[d];
}

float RecentPrice(const Prices& prices, uint32_t slot, uint32_t length, uint32_t distance) {
    uint32_t c = LengthCode(length - 2 - RecentBonus(distance));
    return prices.main[kFirstRecentMatch + slot] + prices.rep[c] + lengthBits[c];
}

float ShortPrice(const Prices& prices, uint32_t distance) {
    uint32_t k = 7;
    while (shortBases[k] + 1 > distance) --k;
    return prices.main[kFirstShortMatch + k] + shortBits[k];
}

// Walks the hash chain at `pos` over at most `chainDepth` candidates: fn(length, distance) for
// every match longer than all before it, nearest first. Chains on more than four bytes miss the
// shorter matches: the nearest positions that share two bytes are looked at for them first.
template <typename Fn>
void ForChainMatches(const MatchFinder& f, uint32_t pos, uint32_t avail, uint32_t maxDistance, Fn fn) {
    const unsigned char* p = f.data + pos;
    uint32_t bestLength = 2;
    if (f.hashBytes > 4) {
        int steps = kShortSteps;
        for (int32_t cand = f.prev2[pos]; cand >= 0 && steps-- > 0; cand = f.prev2[static_cast<uint32_t>(cand)]) {
            uint32_t distance = pos - static_cast<uint32_t>(cand);
            if (distance > maxDistance) break;
            const unsigned char* there = f.data + cand;
            if (there[bestLength] != p[bestLength]) continue;
            uint32_t len = CommonLength(p, there, std::min(avail, MatchMax(distance)));
            if (len <= bestLength) continue;
            fn(len, distance);
            bestLength = len;
            if (len >= std::min(avail, f.hashBytes)) break;
        }
        if (bestLength >= avail) return;
    }
    int depth = f.chainDepth;
    for (int32_t cand = f.prev3[pos]; cand >= 0 && depth-- > 0; cand = f.prev3[static_cast<uint32_t>(cand)]) {
        uint32_t distance = pos - static_cast<uint32_t>(cand);
        if (distance > maxDistance) break;
        const unsigned char* there = f.data + cand;
        if (there[bestLength] != p[bestLength] || there[0] != p[0]) continue;
        uint32_t len = CommonLength(p, there, std::min(avail, MatchMax(distance)));
        if (len <= bestLength) continue;
        fn(len, distance);
        bestLength = len;
        if (len >= std::min(avail, kNiceLength)) break;
    }
}

// The cached matches at `pos` as a walk limited to `avail` bytes reports them.
template <typename Fn>
void ReportCached(const MatchFinder& f, uint32_t pos, uint32_t avail, Fn fn) {
    uint32_t start = f.cacheStart[pos - f.cacheFirst];
    if (start == kNotCached) return;
    uint32_t bestLength = 2;
    const uint32_t* item = f.cacheItems.data() + start;
    for (uint32_t n = f.cacheCount[pos - f.cacheFirst]; n-- > 0; ++item) {
        uint32_t len = std::min(*item >> 21, avail);
        if (len <= bestLength) continue;
        fn(len, (*item & 0x1FFFFF) + 1);
        bestLength = len;
        if (len >= std::min(avail, kNiceLength)) break;
    }
}

// The chain matches at `pos` as a walk limited to `avail` bytes reports them. They are found
// once with all the bytes the buffer has; cut to `avail`, the ones that no longer grow are
// exactly those the shorter walk leaves out, and it stops where the shorter walk stops.
template <typename Fn>
void ForMatches(MatchFinder& f, uint32_t pos, uint32_t avail, Fn fn) {
    uint32_t maxDistance = std::min(pos, kWindowSize);
    if (f.tree) {
        ReportCached(f, pos, avail, fn);
        return;
    }
    if (f.cacheStart.empty()) {
        ForChainMatches(f, pos, avail, maxDistance, fn);
        return;
    }
    uint32_t& start = f.cacheStart[pos - f.cacheFirst];
    if (start == kNotCached) {
        if (f.cacheItems.size() >= kCacheBudget) {
            ForChainMatches(f, pos, avail, maxDistance, fn);
            return;
        }
        start = static_cast<uint32_t>(f.cacheItems.size());
        uint32_t all = std::min(f.size - pos, kMaxLength);
        ForChainMatches(f, pos, all, maxDistance,
                        [&](uint32_t len, uint32_t distance) { f.cacheItems.push_back(len << 21 | (distance - 1)); });
        f.cacheCount[pos - f.cacheFirst] = static_cast<uint16_t>(f.cacheItems.size() - start);
    }
    ReportCached(f, pos, avail, fn);
}

// What the bytes from a position cost as literals, summed once for all the matches there.
struct LiteralCosts {
    const Prices& prices;
    const unsigned char* here;
    float sum[kMaxLength + 1];
    uint32_t have = 0;
    LiteralCosts(const Prices& p, const unsigned char* h) : prices(p), here(h) { sum[0] = 0; }
    float Upto(uint32_t n) {
        for (; have < n; ++have) sum[have + 1] = sum[have] + prices.main[here[have]];
        return sum[n];
    }
};

// What a match saves against coding its bytes as literals.
void Consider(Candidate& best, uint16_t symbol, uint32_t length, uint32_t distance, float price,
              LiteralCosts& literals) {
    float savings = literals.Upto(length) - price;
    if (savings > best.savings) {
        best.token = {symbol, static_cast<uint16_t>(length), distance};
        best.savings = savings;
    }
}

Candidate FindBest(MatchFinder& f, uint32_t pos, uint32_t end, const LzState& state, const Prices& prices) {
    Candidate best{{0, 0, 0}, 0.0f};
    uint32_t avail = std::min(end - pos, kMaxLength);
    if (avail < 2) return best;
    const unsigned char* here = f.data + pos;
    uint32_t maxDistance = std::min(pos, kWindowSize);
    LiteralCosts literals(prices, here);

    // Repeat of the last match, exactly as it was.
    if (state.lastLength > 0 && state.lastDistance != 0 && state.lastDistance <= maxDistance &&
        static_cast<uint32_t>(state.lastLength) <= avail &&
        CommonLength(here, here - state.lastDistance, static_cast<uint32_t>(state.lastLength)) ==
            static_cast<uint32_t>(state.lastLength)) {
        Consider(best, kRepeatLastMatch, static_cast<uint32_t>(state.lastLength), state.lastDistance,
                 prices.main[kRepeatLastMatch], literals);
    }
    // The four recent distances.
    uint32_t longestRecent = 0;
    for (uint32_t slot = 0; slot < 4; ++slot) {
        uint32_t distance = state.recent[(state.recentCount - 1 - slot) & 3];
        if (distance == 0 || distance > maxDistance) continue;
        uint32_t len = CommonLength(here, here - distance, std::min(avail, RecentMax(distance)));
        if (len < RecentMin(distance)) continue;
        longestRecent = std::max(longestRecent, len);
        Consider(best, static_cast<uint16_t>(kFirstRecentMatch + slot), len, distance,
                 RecentPrice(prices, slot, len, distance), literals);
    }
    // Two bytes close by.
    if (f.prev2[pos] >= 0) {
        uint32_t distance = pos - static_cast<uint32_t>(f.prev2[pos]);
        if (distance <= 256) {
            uint32_t k = 7;
            while (shortBases[k] + 1 > distance) --k;
            Consider(best, static_cast<uint16_t>(kFirstShortMatch + k), 2, distance, ShortPrice(prices, distance),
                     literals);
        }
    }
    // The hash chain for matches of 3 bytes and more.
    if (avail >= 3 && longestRecent < kNiceLength) {
        ForMatches(f, pos, avail, [&](uint32_t len, uint32_t distance) {
            if (len >= MatchMin(distance)) {
                Consider(best, static_cast<uint16_t>(kFirstLongMatch), len, distance, MatchPrice(prices, len, distance),
                         literals);
            }
        });
    }
    return best;
}

void RefreshPrices(Prices& prices, const uint64_t* mainFreq, const uint64_t* distFreq, const uint64_t* repFreq) {
    auto refresh = [](float* out, const uint64_t* freq, uint32_t count) {
        uint64_t total = 0;
        for (uint32_t i = 0; i < count; ++i) total += freq[i];
        if (total == 0) return;
        for (uint32_t i = 0; i < count; ++i) {
            double inverse = (static_cast<double>(total) + 0.25 * count) / (static_cast<double>(freq[i]) + 0.25);
            out[i] = std::min(15.0f, static_cast<float>(Log2(inverse)));
        }
    };
    refresh(prices.main, mainFreq, kMainSymbols);
    refresh(prices.dist, distFreq, kDistanceSymbols);
    refresh(prices.rep, repFreq, kRepeatLengthSymbols);
}

}  // namespace

namespace {

void StartCache(MatchFinder& f, uint32_t cacheFirst, bool keepMatches) {
    f.cacheFirst = cacheFirst;
    f.cacheStart.assign(keepMatches ? f.size - cacheFirst : 0, kNotCached);
    f.cacheCount.assign(keepMatches ? f.size - cacheFirst : 0, 0);
    f.cacheItems.clear();
}

// Chains the positions from `first2` (pairs) and `first3` (hashes) on, each as soon as the bytes
// it is hashed on are there.
void ChainFrom(MatchFinder& f, uint32_t first2, uint32_t first3) {
    const unsigned char* data = f.data;
    const uint32_t size = f.size;
    for (uint32_t i = std::min(first2, first3); i + 1 < size; ++i) {
        if (i >= first2) {
            uint32_t key2 = (static_cast<uint32_t>(data[i]) << 8) | data[i + 1];
            f.prev2[i] = f.head2[key2];
            f.head2[key2] = static_cast<int32_t>(i);
        }
        if (!f.tree && i >= first3 && i + f.hashBytes <= size) {
            uint32_t h = f.hashBytes == 3   ? Hash3(data + i)
                         : f.hashBytes == 4 ? Hash4(data + i)
                                            : HashN(data + i, f.hashBytes);
            f.prev3[i] = f.head3[h];
            f.head3[h] = static_cast<int32_t>(i);
        }
    }
}

// Puts `pos` at the root of its tree, the old tree split into the strings below and above it, and
// caches the matches met on the way when `pos` is in the stretch. The walk trusts the bytes it has
// seen shared on both sides; a tree made over data that grew since may be out of order there, so
// each match is measured again before it is kept.
void TreeInsert(MatchFinder& f, uint32_t pos) {
    const unsigned char* p = f.data + pos;
    const uint32_t limit = std::min(f.size - pos, kMaxLength);
    const uint32_t maxDistance = std::min(pos, kWindowSize);
    const bool keep = pos >= f.cacheFirst;
    uint32_t found[kMaxLength];
    uint32_t foundCount = 0;
    int32_t* child = f.children.data();
    int32_t& root = f.head3[Hash3(p, kTreeHashBits)];
    int32_t cand = root;
    root = static_cast<int32_t>(pos);
    int32_t* below = &child[2 * pos];      // where the next smaller string goes
    int32_t* above = &child[2 * pos + 1];  // and the next greater one
    uint32_t lenBelow = 0;
    uint32_t lenAbove = 0;
    uint32_t bestLength = 2;
    for (int depth = f.chainDepth;; --depth) {
        if (cand < 0 || pos - static_cast<uint32_t>(cand) > maxDistance || depth == 0) {
            *below = -1;
            *above = -1;
            break;
        }
        const uint32_t c = static_cast<uint32_t>(cand);
        const unsigned char* there = f.data + c;
        // Both subtrees are wanted once the bytes are compared: fetch them meanwhile.
        __builtin_prefetch(&child[2 * c]);
        uint32_t len = std::min(lenBelow, lenAbove);
        len += CommonLength(p + len, there + len, limit - len);
        if (keep && len > bestLength) {
            uint32_t distance = pos - c;
            uint32_t usable = std::min(len, MatchMax(distance));
            if (usable > bestLength && CommonLength(p, there, usable) == usable) {
                found[foundCount++] = usable << 21 | (distance - 1);
                bestLength = usable;
            }
        }
        if (len >= limit) {
            // The same string: the new position takes the old one's place.
            *below = child[2 * c];
            *above = child[2 * c + 1];
            break;
        }
        if (there[len] < p[len]) {
            *below = cand;
            below = &child[2 * c + 1];
            lenBelow = len;
        } else {
            *above = cand;
            above = &child[2 * c];
            lenAbove = len;
        }
        cand = there[len] < p[len] ? *below : *above;
    }
    if (!keep) return;
    uint32_t first = foundCount > kTreeKeep ? foundCount - kTreeKeep : 0;
    f.cacheStart[pos - f.cacheFirst] = static_cast<uint32_t>(f.cacheItems.size());
    f.cacheCount[pos - f.cacheFirst] = static_cast<uint16_t>(foundCount - first);
    f.cacheItems.insert(f.cacheItems.end(), found + first, found + foundCount);
}

// Puts the positions from `first` on into the tree, each once three bytes follow it.
void GrowTree(MatchFinder& f, uint32_t first) {
    uint32_t i = first;
    for (; i + 3 <= f.size; ++i) {
        // The walks wait on memory; the next root is fetched while this one walks.
        if (i + 4 <= f.size) __builtin_prefetch(&f.head3[Hash3(f.data + i + 1, kTreeHashBits)]);
        TreeInsert(f, i);
    }
    f.treeNext = std::max(i, first);
}

void ShiftPositions(std::vector<int32_t>& v, uint32_t shift) {
    for (int32_t& p : v) p = p < static_cast<int32_t>(shift) ? -1 : p - static_cast<int32_t>(shift);
}

}  // namespace

void BuildMatchFinder(MatchFinder& f, const unsigned char* data, uint32_t size, uint32_t cacheFirst, int chainDepth,
                      uint32_t hashBytes, bool keepMatches, bool tree) {
    f.data = data;
    f.size = size;
    f.chainDepth = chainDepth;
    f.tree = tree;
    f.hashBytes = tree ? 3 : hashBytes;
    StartCache(f, cacheFirst, keepMatches || tree);
    f.head3.assign(1u << (tree ? kTreeHashBits : kHashBits), -1);
    f.head2.assign(65536, -1);
    f.prev3.assign(tree ? 0 : size, -1);
    f.prev2.assign(size, -1);
    f.children.assign(tree ? 2 * size : 0, -1);
    ChainFrom(f, 0, 0);
    if (tree) GrowTree(f, 0);
}

void SlideMatchFinder(MatchFinder& f, const unsigned char* data, uint32_t size, uint32_t shift, uint32_t cacheFirst,
                      bool keepMatches) {
    uint32_t kept = f.size - shift;
    for (std::vector<int32_t>* v : {&f.prev3, &f.prev2, &f.children}) {
        if (v->empty()) continue;
        uint32_t perPosition = v == &f.children ? 2 : 1;
        v->erase(v->begin(), v->begin() + perPosition * shift);
        ShiftPositions(*v, shift);
        v->resize(perPosition * size, -1);
    }
    ShiftPositions(f.head3, shift);
    ShiftPositions(f.head2, shift);
    f.data = data;
    f.size = size;
    StartCache(f, cacheFirst, keepMatches || f.tree);
    // The last positions of the old data waited for bytes that are there now.
    ChainFrom(f, kept - std::min(kept, 1u), kept - std::min(kept, f.hashBytes - 1));
    if (f.tree) GrowTree(f, f.treeNext - std::min(f.treeNext, shift));
}

void InitPrices(Prices& prices, const unsigned char* data, uint32_t size) {
    uint64_t histogram[256] = {};
    for (uint32_t i = 0; i < size; ++i) histogram[data[i]]++;
    for (uint32_t i = 0; i < 256; ++i) {
        double inverse = (static_cast<double>(size) + 128.0) / (static_cast<double>(histogram[i]) + 0.5);
        prices.main[i] = std::min(15.0f, static_cast<float>(Log2(inverse)));
    }
    prices.main[kRepeatLastMatch] = 7;
    for (uint32_t i = kFirstRecentMatch; i < kFirstShortMatch; ++i) prices.main[i] = 6;
    for (uint32_t i = kFirstShortMatch; i < kTableSwitchLz; ++i) prices.main[i] = 8;
    prices.main[kTableSwitchLz] = 15;
    for (uint32_t i = kFirstLongMatch; i < kMainSymbols; ++i) prices.main[i] = 8;
    for (float& p : prices.dist) p = 5;
    for (float& p : prices.rep) p = 3;
}

void ParseLz(MatchFinder& f, uint32_t begin, uint32_t end, LzState& state, Prices& prices, bool lazy,
             uint32_t refreshSymbols, std::vector<Token>& out) {
    uint64_t mainFreq[kMainSymbols] = {};
    uint64_t distFreq[kDistanceSymbols] = {};
    uint64_t repFreq[kRepeatLengthSymbols] = {};
    uint32_t sinceRefresh = 0;
    auto emit = [&](const Token& t) {
        out.push_back(t);
        ApplyToken(state, t);
        if (t.symbol == kFirstLongMatch) {
            uint32_t k = LengthCode(t.length - 3 - MatchBonus(t.distance));
            mainFreq[kFirstLongMatch + k]++;
            distFreq[DistanceCode(t.distance - 1)]++;
            out.back().symbol = static_cast<uint16_t>(kFirstLongMatch + k);
        } else {
            mainFreq[t.symbol]++;
            if (t.symbol >= kFirstRecentMatch && t.symbol < kFirstShortMatch) {
                repFreq[LengthCode(t.length - 2 - RecentBonus(t.distance))]++;
            }
        }
        if (++sinceRefresh == refreshSymbols) {
            RefreshPrices(prices, mainFreq, distFreq, repFreq);
            std::fill(mainFreq, mainFreq + kMainSymbols, 0);
            std::fill(distFreq, distFreq + kDistanceSymbols, 0);
            std::fill(repFreq, repFreq + kRepeatLengthSymbols, 0);
            sinceRefresh = 0;
        }
    };

    uint32_t pos = begin;
    bool haveNext = false;
    Candidate current{};
    while (pos < end) {
        if (!haveNext) current = FindBest(f, pos, end, state, prices);
        haveNext = false;
        if (current.savings <= 0.0f) {
            emit({f.data[pos], 0, 0});
            ++pos;
            continue;
        }
        // Lazy step: a better match one byte on wins over this one.
        if (lazy && current.token.length < kNiceLength && pos + 1 < end) {
            Candidate next = FindBest(f, pos + 1, end, state, prices);
            if (next.savings > current.savings) {
                emit({f.data[pos], 0, 0});
                ++pos;
                current = next;
                haveNext = true;
                continue;
            }
        }
        emit(current.token);
        pos += current.token.length;
    }
    if (sinceRefresh != 0) RefreshPrices(prices, mainFreq, distFreq, repFreq);
}

}  // namespace packer

namespace packer {

namespace {

constexpr uint32_t kOptimalWindow = 32768;
constexpr uint32_t kAllLengthsUpTo = 8;
// A match this long is taken as it is; looking inside it costs much and gains little.
constexpr uint32_t kOptimalNice = 64;

// What the shortest path knows at a position: its cost and the match state it arrives with.
struct Node {
    float cost;
    uint32_t from;
    uint16_t length;  // 0: reached by a literal
    uint16_t symbol;
    uint32_t distance;
    LzState state;
};

struct Step {
    uint16_t symbol;
    uint16_t length;
    uint32_t distance;
};

// Lengths worth trying for a match that can run to `longest`: every one while they are short,
// then the last length of each length code (the price only changes there), and `longest`.
template <typename Fn>
void ForLengths(uint32_t shortest, uint32_t longest, uint32_t offset, Fn fn) {
    uint32_t len = shortest;
    for (; len <= longest && len <= kAllLengthsUpTo; ++len) fn(len);
    if (len > longest) return;
    for (uint32_t k = LengthCode(len - offset);; ++k) {
        uint32_t bucketEnd = lengthBases[k] + (1u << lengthBits[k]) - 1 + offset;
        if (bucketEnd >= longest) break;
        if (bucketEnd >= len) fn(bucketEnd);
    }
    fn(longest);
}

}  // namespace

void LearnPrices(Prices& prices, const std::vector<Token>& tokens) {
    uint64_t mainFreq[kMainSymbols] = {};
    uint64_t distFreq[kDistanceSymbols] = {};
    uint64_t repFreq[kRepeatLengthSymbols] = {};
    for (const Token& t : tokens) {
        mainFreq[t.symbol]++;
        if (t.symbol >= kFirstLongMatch) {
            distFreq[DistanceCode(t.distance - 1)]++;
        } else if (t.symbol >= kFirstRecentMatch && t.symbol < kFirstShortMatch) {
            repFreq[LengthCode(t.length - 2 - RecentBonus(t.distance))]++;
        }
    }
    RefreshPrices(prices, mainFreq, distFreq, repFreq);
}

void ParseOptimal(MatchFinder& f, uint32_t begin, uint32_t end, LzState& state, const Prices& prices,
                  std::vector<Token>& out) {
    std::vector<Node> nodes(kOptimalWindow + 1);
    std::vector<Step> path;
    uint32_t start = begin;
    while (start < end) {
        uint32_t stop = std::min(end, start + kOptimalWindow);
        uint32_t span = stop - start;
        for (uint32_t i = 0; i <= span; ++i) nodes[i].cost = HUGE_VALF;
        nodes[0].cost = 0;
        nodes[0].state = state;
        auto relax = [&](uint32_t i, uint32_t len, float price, uint16_t symbol, uint32_t distance) {
            float c = nodes[i].cost + price;
            Node& n = nodes[i + len];
            if (c < n.cost) {
                n.cost = c;
                n.from = i;
                n.length = static_cast<uint16_t>(len);
                n.symbol = symbol;
                n.distance = distance;
            }
        };
        for (uint32_t i = 0; i < span; ++i) {
            Node& here = nodes[i];
            if (here.cost == HUGE_VALF) continue;
            if (i != 0) {
                // The state this node arrives with follows from the step that reached it.
                here.state = nodes[here.from].state;
                if (here.length != 0) ApplyToken(here.state, {here.symbol, here.length, here.distance});
            }
            const LzState& s = here.state;
            uint32_t pos = start + i;
            const unsigned char* p = f.data + pos;
            uint32_t avail = std::min(stop - pos, kMaxLength);
            uint32_t maxDistance = std::min(pos, kWindowSize);
            relax(i, 1, prices.main[*p], 0, 0);
            if (avail < 2) continue;

            uint32_t longestFound = 0;
            if (s.lastLength > 0 && s.lastDistance != 0 && s.lastDistance <= maxDistance &&
                static_cast<uint32_t>(s.lastLength) <= avail &&
                CommonLength(p, p - s.lastDistance, static_cast<uint32_t>(s.lastLength)) ==
                    static_cast<uint32_t>(s.lastLength)) {
                relax(i, static_cast<uint32_t>(s.lastLength), prices.main[kRepeatLastMatch], kRepeatLastMatch,
                      s.lastDistance);
            }
            for (uint32_t slot = 0; slot < 4; ++slot) {
                uint32_t distance = s.recent[(s.recentCount - 1 - slot) & 3];
                if (distance == 0 || distance > maxDistance) continue;
                uint32_t bonus = RecentBonus(distance);
                uint32_t len = CommonLength(p, p - distance, std::min(avail, RecentMax(distance)));
                if (len < RecentMin(distance)) continue;
                longestFound = std::max(longestFound, len);
                float base = prices.main[kFirstRecentMatch + slot];
                ForLengths(RecentMin(distance), len, 2 + bonus, [&](uint32_t l) {
                    uint32_t c = LengthCode(l - 2 - bonus);
                    relax(i, l, base + prices.rep[c] + lengthBits[c], static_cast<uint16_t>(kFirstRecentMatch + slot),
                          distance);
                });
            }
            if (f.prev2[pos] >= 0) {
                uint32_t distance = pos - static_cast<uint32_t>(f.prev2[pos]);
                if (distance <= 256) {
                    uint32_t k = 7;
                    while (shortBases[k] + 1 > distance) --k;
                    relax(i, 2, ShortPrice(prices, distance), static_cast<uint16_t>(kFirstShortMatch + k), distance);
                }
            }
            if (avail >= 3) {
                uint32_t bestLength = 2;
                ForMatches(f, pos, avail, [&](uint32_t len, uint32_t distance) {
                    uint32_t shortest = std::max(bestLength + 1, MatchMin(distance));
                    uint32_t bonus = MatchBonus(distance);
                    uint32_t d = DistanceCode(distance - 1);
                    float base = prices.dist[d] + distanceBits[d];
                    ForLengths(shortest, len, 3 + bonus, [&](uint32_t l) {
                        uint32_t k = LengthCode(l - 3 - bonus);
                        relax(i, l, base + prices.main[kFirstLongMatch + k] + lengthBits[k],
                              static_cast<uint16_t>(kFirstLongMatch), distance);
                    });
                    bestLength = len;
                    longestFound = std::max(longestFound, len);
                });
            }
            if (longestFound >= kOptimalNice) {
                uint32_t j = i + longestFound;
                for (uint32_t k = i + 1; k < j; ++k) nodes[k].cost = HUGE_VALF;
                i = j - 1;
            }
        }
        path.clear();
        for (uint32_t i = span; i != 0; i = nodes[i].from) {
            path.push_back({nodes[i].symbol, nodes[i].length, nodes[i].distance});
        }
        // Replay in order with the real match state; a step whose symbol does not fit that state
        // is coded another way, or as literals.
        uint32_t pos = start;
        for (size_t k = path.size(); k-- > 0;) {
            const Step& step = path[k];
            if (step.length == 0) {
                out.push_back({f.data[pos], 0, 0});
                ApplyToken(state, out.back());
                pos += 1;
                continue;
            }
            uint32_t len = step.length;
            uint32_t distance = step.distance;
            // The cheapest symbol that expresses this copy under the real state.
            Token t{0, static_cast<uint16_t>(len), distance};
            float best = HUGE_VALF;
            if (state.lastLength == static_cast<int32_t>(len) && state.lastDistance == distance) {
                best = prices.main[kRepeatLastMatch];
                t.symbol = kRepeatLastMatch;
            }
            for (uint32_t slot = 0; slot < 4; ++slot) {
                if (state.recent[(state.recentCount - 1 - slot) & 3] != distance) continue;
                if (len >= RecentMin(distance) && len <= RecentMax(distance)) {
                    float price = RecentPrice(prices, slot, len, distance);
                    if (price < best) {
                        best = price;
                        t.symbol = static_cast<uint16_t>(kFirstRecentMatch + slot);
                    }
                }
                break;
            }
            if (len == 2 && distance <= 256 && ShortPrice(prices, distance) < best) {
                best = ShortPrice(prices, distance);
                uint32_t sk = 7;
                while (shortBases[sk] + 1 > distance) --sk;
                t.symbol = static_cast<uint16_t>(kFirstShortMatch + sk);
            }
            if (len >= MatchMin(distance) && len <= MatchMax(distance) && MatchPrice(prices, len, distance) < best) {
                best = MatchPrice(prices, len, distance);
                t.symbol = static_cast<uint16_t>(kFirstLongMatch + LengthCode(len - 3 - MatchBonus(distance)));
            }
            if (best < HUGE_VALF) {
                out.push_back(t);
                ApplyToken(state, t);
            } else {
                for (uint32_t b = 0; b < len; ++b) out.push_back({f.data[pos + b], 0, 0});
            }
            pos += len;
        }
        start = stop;
    }
}

}  // namespace packer
