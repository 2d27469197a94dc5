// The fast audio run: the bytes of a multimedia block, pass after pass, with the channels' state
// in locals and the error sums formed from records. Byte for byte it is PredictAudioByte and
// UpdateAudioChannel (unpack/audio.h), as DecodeAudioByte runs them.
#include <bit>
#include <cstring>

#include "unpack/fast.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// x86 builds carry a second set of the hot functions for processors with AVX2 and BMI2, chosen
// at run time; SSE2 stays the baseline.
#if defined(__SSE2__) && defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
#define AUDIO_WIDE 1
#define AUDIO_WIDE_TARGET __attribute__((target("avx2,bmi2")))
#endif

namespace {

// The audio passes record, for each byte of a channel, its residual symbol (whose error e the
// sums measure), channelDelta and its delta, by slot (the channel's byte count mod 32), and form
// the error sums from the records when the channel adapts or when the run hands the state back,
// eight slots per vector step. Sums are only added, so the order changes nothing. The
// predictor's four deltas are differences of the channel's last five deltas:
//   d0 = D1, d1 = D1 - D2, d2 = D2 - D3, d3 = D3 - D4 (and the d3 left behind is D4 - D5),
// where Dk is the delta k bytes back; so the deltas kept per slot are the whole state, and the
// weighted sum of d0..d3 is one of D1..D4 with combined weights. |e -/+ d| is at most 1024 + 255,
// so even a sum over all 32 slots fits 16 bits.
using Lanes16 = int16_t __attribute__((vector_size(16)));
// The helpers below pass vectors by value; they never leave this file, so how a target without
// a vector unit would pass them between files does not matter.
#pragma GCC diagnostic ignored "-Wpsabi"
using SumLanes16 = uint16_t __attribute__((vector_size(16)));

struct FastAudioChannel {
    AudioChannelState v;  // weights, sums of the bytes before the records, byte count, last value
    int32_t combined[4];  // weights of D1..D4: w0 + w1, w2 - w1, w3 - w2, -w3
    // The same for D4..D1 in that order, in 16-bit lanes (the upper four 0), as the rounds take them;
    // and for D5..D2 (D5's 0), as they are taken where D1 is kept apart.
    alignas(16) int16_t combinedLanes[8];
    alignas(16) int16_t olderLanes[8];
    uint32_t first;        // first slot recorded in this round of 32
    uint8_t residual[32];  // the symbols; the error of each is AudioError of it
    int16_t channelDelta[32];
    // delta[j + 5] is the delta of slot j; delta[j]..delta[j + 4] are D5..D1 for slot j.
    int16_t delta[37];
};

// From the weights w0..w3 in lanes, stored as vectors: the rounds load the lanes as vectors right
// after the adaptation, and a vector load of what was stored in narrower parts would wait for
// those stores to reach the cache.
inline void CombineWeights(FastAudioChannel& f, AudioLanes w) {
    using Short4 = int16_t __attribute__((vector_size(8)));
    // -w3, w3 - w2, w2 - w1, w0 + w1: the weights of D4..D1.
    AudioLanes lanes =
        __builtin_shufflevector(w, AudioLanes{}, 4, 3, 2, 0) - __builtin_shufflevector(w, -w, 3, 2, 1, 5);
    AudioLanes combined = __builtin_shufflevector(lanes, lanes, 3, 2, 1, 0);
    std::memcpy(f.combined, &combined, sizeof combined);
    Short4 narrow = __builtin_convertvector(lanes, Short4);
    Lanes16 recent = __builtin_shufflevector(narrow, Short4{}, 0, 1, 2, 3, 4, 5, 6, 7);
    Lanes16 older = __builtin_shufflevector(narrow, Short4{}, 4, 0, 1, 2, 4, 5, 6, 7);
    std::memcpy(f.combinedLanes, &recent, sizeof recent);
    std::memcpy(f.olderLanes, &older, sizeof older);
}
inline void CombineWeights(FastAudioChannel& f) {
    AudioLanes w;
    std::memcpy(&w, f.v.weights, sizeof w);
    CombineWeights(f, w);
}

inline Lanes16 Load16(const int16_t* p) {
    Lanes16 v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

using Bytes8 = int8_t __attribute__((vector_size(8)));

// AudioError of eight recorded symbols, and twice that: each byte taken into the high half of
// its lane and shifted down with its sign, which costs fewer steps than widening it first.
inline void Errors(const uint8_t* p, Lanes16& e, Lanes16& twice) {
    if constexpr (std::endian::native == std::endian::little) {
        Bytes8 b;
        std::memcpy(&b, p, sizeof b);
        Lanes16 high = reinterpret_cast<Lanes16>(
            __builtin_shufflevector(Bytes8{}, b, 0, 8, 1, 9, 2, 10, 3, 11, 4, 12, 5, 13, 6, 14, 7, 15));
        e = high >> 5;
        twice = high >> 4;
    } else {
        Bytes8 b;
        std::memcpy(&b, p, sizeof b);
        e = __builtin_convertvector(b, Lanes16) * 8;
        twice = e * 2;
    }
}

inline Lanes16 Max16(Lanes16 a, Lanes16 b) { return a > b ? a : b; }
inline Lanes16 Min16(Lanes16 a, Lanes16 b) { return a < b ? a : b; }

// Lane k of the result is the sum of the lanes of the k-th vector given (a..h, zero where not
// given), in 16 bits: pairs of vectors interleaved and added, then pairs of pairs, then halves.
inline SumLanes16 Totals(SumLanes16 a, SumLanes16 b, SumLanes16 c, SumLanes16 d) {
    SumLanes16 ab = __builtin_shufflevector(a, b, 0, 8, 1, 9, 2, 10, 3, 11) +
                    __builtin_shufflevector(a, b, 4, 12, 5, 13, 6, 14, 7, 15);
    SumLanes16 cd = __builtin_shufflevector(c, d, 0, 8, 1, 9, 2, 10, 3, 11) +
                    __builtin_shufflevector(c, d, 4, 12, 5, 13, 6, 14, 7, 15);
    return __builtin_shufflevector(ab, cd, 0, 1, 8, 9, 2, 3, 10, 11) +
           __builtin_shufflevector(ab, cd, 4, 5, 12, 13, 6, 7, 14, 15);
}
inline SumLanes16 Halves(SumLanes16 abcd, SumLanes16 efgh) {
    return __builtin_shufflevector(abcd, efgh, 0, 1, 2, 3, 8, 9, 10, 11) +
           __builtin_shufflevector(abcd, efgh, 4, 5, 6, 7, 12, 13, 14, 15);
}

// The 11 error sums of recorded slots, sum k in lane k of `low` (0..7) or of `high` (8..10,
// lanes 3..7 zero). Every sum is of at most 32 slots of at most 1024 + 255, so it fits 16 bits.
struct RecordSums {
    SumLanes16 low, high;
};

// The end of SumRecordRange: the sum of e taken off or added, which gives sum k's lanes in
// parts[k].
__attribute__((always_inline)) inline void SumParts(Lanes16 absE, Lanes16 sumE, const Lanes16* minus,
                                                    const Lanes16* plus, SumLanes16* parts) {
    // The totals of a sum's lanes may pass 32767: they are added as unsigned.
    parts[0] = reinterpret_cast<SumLanes16>(absE - sumE);
    for (uint32_t k = 0; k < 5; ++k) {
        parts[1 + 2 * k] = reinterpret_cast<SumLanes16>(minus[k] - sumE);
        parts[2 + 2 * k] = reinterpret_cast<SumLanes16>(plus[k] + sumE);
    }
}
// The 11 sums from their lanes in parts[0..10].
__attribute__((always_inline)) inline RecordSums AddUp(const SumLanes16* parts) {
    SumLanes16 zero = {};
    return {Halves(Totals(parts[0], parts[1], parts[2], parts[3]), Totals(parts[4], parts[5], parts[6], parts[7])),
            Halves(Totals(parts[8], parts[9], parts[10], zero), zero)};
}

// The lanes of the 11 sums of slots first..last - 1 in parts[0..10] (AddUp gives the sums);
// Partial when they are not all 32. With t = 2e,
// max(t - x, x) is e + |e - x| and max(-t - x, x) is |e + x| - e, and max(t, 0) is e + |e|: one
// maximum per sum, and the sum of e taken off or added at the end. A slot left out has e and x
// taken as 0, which adds nothing. A lane holds four slots, each at most 2 x 1024 + 255, so the
// lanes are exact in 16 bits until they are added up.
template <bool Partial>
__attribute__((always_inline)) inline void SumRecordRange(const FastAudioChannel& f, uint32_t first, uint32_t last,
                                                          SumLanes16* parts) {
    static constexpr Lanes16 kLane = {0, 1, 2, 3, 4, 5, 6, 7};
    Lanes16 absE = {}, sumE = {};
    Lanes16 minus[5] = {}, plus[5] = {};
    for (uint32_t i = 0; i < 32; i += 8) {
        if (Partial && (i + 8 <= first || i >= last)) continue;
        Lanes16 keep = ~Lanes16{};
        if (Partial) {
            Lanes16 slot = kLane + static_cast<int16_t>(i);
            keep = (slot >= static_cast<int16_t>(first)) & (slot < static_cast<int16_t>(last));
        }
        Lanes16 e, t;
        Errors(f.residual + i, e, t);
        e &= keep;
        t &= keep;
        Lanes16 nt = -t;
        absE += Max16(t, Lanes16{});
        sumE += e;
        Lanes16 h1 = Load16(f.delta + i + 4);
        Lanes16 h2 = Load16(f.delta + i + 3);
        Lanes16 h3 = Load16(f.delta + i + 2);
        Lanes16 h4 = Load16(f.delta + i + 1);
        Lanes16 x[5] = {h1, h1 - h2, h2 - h3, h3 - h4, Load16(f.channelDelta + i)};
        for (uint32_t k = 0; k < 5; ++k) {
            Lanes16 xk = x[k] & keep;
            minus[k] += Max16(t - xk, xk);
            plus[k] += Max16(nt - xk, xk);
        }
    }
    SumParts(absE, sumE, minus, plus, parts);
}

#if defined(AUDIO_WIDE)
using Wide16 = int16_t __attribute__((vector_size(32)));
using WideBytes = int8_t __attribute__((vector_size(16)));

// Lanes k and k + 8 added: two slots a lane become four, as SumRecordRange has them.
__attribute__((always_inline)) inline Lanes16 Fold(Wide16 v) {
    return __builtin_shufflevector(v, v, 0, 1, 2, 3, 4, 5, 6, 7) +
           __builtin_shufflevector(v, v, 8, 9, 10, 11, 12, 13, 14, 15);
}

// SumRecordRange of a whole round, sixteen slots a step; only for code built for AVX2.
__attribute__((always_inline)) inline void SumRoundWide(const FastAudioChannel& f, SumLanes16* parts) {
    Wide16 absE = {}, sumE = {};
    Wide16 minus[5] = {}, plus[5] = {};
    for (uint32_t i = 0; i < 32; i += 16) {
        WideBytes b;
        std::memcpy(&b, f.residual + i, sizeof b);
        Wide16 e = __builtin_convertvector(b, Wide16) * 8;
        Wide16 t = e * 2;
        Wide16 nt = -t;
        absE += t > 0 ? t : Wide16{};
        sumE += e;
        Wide16 d[5];
        std::memcpy(&d[0], f.delta + i + 4, sizeof d[0]);
        std::memcpy(&d[1], f.delta + i + 3, sizeof d[1]);
        std::memcpy(&d[2], f.delta + i + 2, sizeof d[2]);
        std::memcpy(&d[3], f.delta + i + 1, sizeof d[3]);
        Wide16 x[5] = {d[0], d[0] - d[1], d[1] - d[2], d[2] - d[3], {}};
        std::memcpy(&x[4], f.channelDelta + i, sizeof x[4]);
        for (uint32_t k = 0; k < 5; ++k) {
            Wide16 a = t - x[k], b2 = nt - x[k];
            minus[k] += a > x[k] ? a : x[k];
            plus[k] += b2 > x[k] ? b2 : x[k];
        }
    }
    Lanes16 m[5], p[5];
    for (uint32_t k = 0; k < 5; ++k) {
        m[k] = Fold(minus[k]);
        p[k] = Fold(plus[k]);
    }
    SumParts(Fold(absE), Fold(sumE), m, p, parts);
}
#endif

__attribute__((noinline)) RecordSums SumRecords(const FastAudioChannel& f, uint32_t first, uint32_t last) {
    SumLanes16 parts[11];
    if (first == 0 && last == 32) {
        SumRecordRange<false>(f, first, last, parts);
    } else {
        SumRecordRange<true>(f, first, last, parts);
    }
    return AddUp(parts);
}

// Takes a channel's state into the working form: the records start at the slot of its next byte.
inline void OpenAudioChannel(FastAudioChannel& f, const AudioChannelState& v) {
    std::memset(&f, 0, sizeof f);
    f.v = v;
    CombineWeights(f);
    uint32_t j = v.byteCount % 32;
    f.first = j;
    int32_t d1 = v.previousDelta;
    int32_t d2 = v.deltas[0];
    int32_t d3 = d2 - v.deltas[1];
    int32_t d4 = d3 - v.deltas[2];
    int32_t d5 = d4 - v.deltas[3];
    int16_t history[5] = {static_cast<int16_t>(d5), static_cast<int16_t>(d4), static_cast<int16_t>(d3),
                          static_cast<int16_t>(d2), static_cast<int16_t>(d1)};
    std::memcpy(f.delta + j, history, sizeof history);
}

// Adds what is recorded to the sums and gives back the state in its usual form.
inline void CloseAudioChannel(FastAudioChannel& f, AudioChannelState& v) {
    uint32_t j = f.v.byteCount % 32;
    if (j > f.first) {
        RecordSums sums = SumRecords(f, f.first, j);
        for (uint32_t k = 0; k < 8; ++k) f.v.errorSums[k] += static_cast<uint16_t>(sums.low[k]);
        for (uint32_t k = 0; k < 3; ++k) f.v.errorSums[8 + k] += static_cast<uint16_t>(sums.high[k]);
    }
    const int16_t* h = f.delta + j;
    f.v.previousDelta = h[4];
    f.v.deltas[0] = h[3];
    f.v.deltas[1] = h[3] - h[2];
    f.v.deltas[2] = h[2] - h[1];
    f.v.deltas[3] = h[1] - h[0];
    v = f.v;
}

// The 11 sums' lanes of a whole round of records.
template <bool Wide>
__attribute__((always_inline)) inline void RoundParts(const FastAudioChannel& f, SumLanes16* parts) {
#if defined(AUDIO_WIDE)
    if constexpr (Wide) {
        SumRoundWide(f, parts);
        return;
    }
#endif
    SumRecordRange<false>(f, 0, 32, parts);
}

// The weight step of AdaptAudioWeights for the sum `best`, lane by lane (a true comparison is
// -1), and the start of the next round of records.
__attribute__((always_inline)) inline void TakeStep(FastAudioChannel& f, int32_t best) {
    AudioLanes w;
    std::memcpy(&w, f.v.weights, sizeof w);
    AudioLanes b = AudioLanes{} + best;
    static constexpr AudioLanes kDown = {1, 3, 5, 7};
    static constexpr AudioLanes kUp = {2, 4, 6, 8};
    w += ((b == kDown) & (w >= -16)) - ((b == kUp) & (w < 16));
    int32_t w4 = f.v.weights[4];
    w4 += static_cast<int32_t>((best == 10) & (w4 < 16)) - static_cast<int32_t>((best == 9) & (w4 >= -16));
    std::memcpy(f.v.weights, &w, sizeof w);
    f.v.weights[4] = w4;
    CombineWeights(f, w);
    std::memset(f.v.errorSums, 0, sizeof f.v.errorSums);
    std::memmove(f.delta, f.delta + 32, 5 * sizeof f.delta[0]);
}

// After slot 31 of a channel: AdaptAudioWeights on the round's sums, formed and compared in
// vector lanes, and the start of the next round of records. Records that start at slot 0 cover
// the whole round, and the sums held in the state are then 0 (the adaptation before cleared
// them); otherwise those sums are of the slots before the records and are added in.
template <bool Wide>
__attribute__((always_inline)) inline void AdaptFromRecordsBody(FastAudioChannel& f) {
    SumLanes16 parts[11];
    if (f.first == 0) {
        RoundParts<Wide>(f, parts);
    } else {
        SumRecordRange<true>(f, f.first, 32, parts);
    }
    RecordSums sums = AddUp(parts);
    if (f.first != 0) {
        for (uint32_t k = 0; k < 8; ++k) sums.low[k] += static_cast<uint16_t>(f.v.errorSums[k]);
        for (uint32_t k = 0; k < 3; ++k) sums.high[k] += static_cast<uint16_t>(f.v.errorSums[8 + k]);
        f.first = 0;
    }
    // The smallest sum and the first of equal ones, as unsigned 16-bit numbers: compared with the
    // sign bit flipped, the lanes beyond sum 10 set to the largest.
    static constexpr SumLanes16 kBeyond = {0, 0, 0, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF};
    static constexpr Lanes16 kLow = {0, 1, 2, 3, 4, 5, 6, 7};
    static constexpr Lanes16 kHigh = {8, 9, 10, 16, 16, 16, 16, 16};
    static constexpr Lanes16 kNone = {16, 16, 16, 16, 16, 16, 16, 16};
    auto allMin = [](Lanes16 v) {
        v = Min16(v, __builtin_shufflevector(v, v, 4, 5, 6, 7, 0, 1, 2, 3));
        v = Min16(v, __builtin_shufflevector(v, v, 2, 3, 0, 1, 6, 7, 4, 5));
        return Min16(v, __builtin_shufflevector(v, v, 1, 0, 3, 2, 5, 4, 7, 6));
    };
    Lanes16 low = reinterpret_cast<Lanes16>(sums.low ^ 0x8000);
    Lanes16 high = reinterpret_cast<Lanes16>((sums.high | kBeyond) ^ 0x8000);
    Lanes16 smallest = allMin(Min16(low, high));
    Lanes16 at = allMin(Min16(low == smallest ? kLow : kNone, high == smallest ? kHigh : kNone));
    TakeStep(f, at[0]);
}

__attribute__((noinline)) void AdaptFromRecords(FastAudioChannel& f) { AdaptFromRecordsBody<false>(f); }
#if defined(AUDIO_WIDE)
__attribute__((noinline)) AUDIO_WIDE_TARGET void AdaptFromRecordsWide(FastAudioChannel& f) {
    AdaptFromRecordsBody<true>(f);
}
#endif

// The rounds' lookup entries: symbol << kRoundSymbolShift | code length, so that the length
// is the shift count as it stands. The table switch symbol has 0, as a code longer than the
// lookup has, so that one test finds both, and the full lookup tells them apart.
constexpr uint32_t kRoundSymbolShift = 6;
constexpr uint32_t kRoundLengthMask = (1u << kRoundSymbolShift) - 1;
using Entries16 = uint16_t __attribute__((vector_size(16)));

// The length of a rounds' entry for the bit position. The shifts take the entry as it stands,
// which x86 shifts of 64 bits do (they count the low 6 bits); the length formed apart keeps the
// compiler from sharing its mask with them, one step less between a lookup and the next.
__attribute__((always_inline)) inline uint32_t EntryLength(uint32_t entry) {
    uint32_t length = entry;
#if defined(__GNUC__)
    __asm__("" : "+r"(length));
#endif
    return length & kRoundLengthMask;
}

void RoundLookup(const DecodeTable& table, uint16_t* quick) {
    static_assert(kTableSwitchAudio << kRoundSymbolShift <= 0xFFFF && (1u << kQuickBits) % 8 == 0);
    for (uint32_t i = 0; i < (1u << kQuickBits); i += 8) {
        Entries16 e;
        std::memcpy(&e, table.quick + i, sizeof e);
        Entries16 symbol = e & ((1u << kQuickLengthShift) - 1);
        Entries16 r = (symbol << kRoundSymbolShift | e >> kQuickLengthShift) &
                      reinterpret_cast<Entries16>(symbol != kTableSwitchAudio);
        std::memcpy(quick + i, &r, sizeof r);
    }
}

// A pair lookup settles two codes at once: its entry is their total length (the shift count as
// it stands) | the first symbol << kPairFirstShift | the second << kPairSecondShift, or 0 when the
// first code is longer than the lookup or the table switch, or the second does not fit in the
// bits left after the first. The second code's lookup then has those bits with 0 below; when it
// settles a code no longer than they are, every value with those bits settles the same code (as
// for the lookup itself, ForEachSettledRun), so the bits below do not matter.
constexpr uint32_t kPairFirstShift = 8;
constexpr uint32_t kPairSecondShift = 16;

void PairLookup(const uint16_t* first, const uint16_t* second, uint32_t* pairs) {
    constexpr uint32_t kIndexMask = (1u << kQuickBits) - 1;
    for (uint32_t i = 0; i <= kIndexMask; ++i) {
        uint32_t a = first[i];
        uint32_t la = a & kRoundLengthMask;
        uint32_t b = second[(i << la) & kIndexMask];
        uint32_t lb = b & kRoundLengthMask;
        bool fits = a != 0 && b != 0 && la + lb <= kQuickBits;
        uint32_t symbols = (a >> kRoundSymbolShift) << kPairFirstShift | (b >> kRoundSymbolShift) << kPairSecondShift;
        pairs[i] = fits ? (la + lb) | symbols : 0;
    }
}

using Bytes16 = uint8_t __attribute__((vector_size(16)));

// Bytes k..15 of v moved up by k lanes, zeros below.
template <uint32_t K>
inline Bytes16 ShiftUp(Bytes16 v) {
    static_assert(K == 1 || K == 2 || K == 4 || K == 8);
    Bytes16 z = {};
    if constexpr (K == 1) {
        return __builtin_shufflevector(z, v, 0, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30);
    } else if constexpr (K == 2) {
        return __builtin_shufflevector(z, v, 0, 1, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29);
    } else if constexpr (K == 4) {
        return __builtin_shufflevector(z, v, 0, 1, 2, 3, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27);
    } else {
        return __builtin_shufflevector(z, v, 0, 1, 2, 3, 4, 5, 6, 7, 16, 17, 18, 19, 20, 21, 22, 23);
    }
}

// The low bytes of the deltas of slots 8k..8k + 15 (k = 0 or 2).
inline Bytes16 DeltaBytes(const FastAudioChannel& f, uint32_t k) {
    using Byte8 = uint8_t __attribute__((vector_size(8)));
    Byte8 a = __builtin_convertvector(reinterpret_cast<SumLanes16>(Load16(f.delta + 5 + 8 * k)), Byte8);
    Byte8 b = __builtin_convertvector(reinterpret_cast<SumLanes16>(Load16(f.delta + 13 + 8 * k)), Byte8);
    return __builtin_shufflevector(a, b, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
}

// The channel's bytes of slots 0..31 from its deltas recorded in slots `first` on and its last
// value before them (in the low 8 bits): each is the one before plus its delta, mod 256, so the
// bytes are a running sum of the deltas. Slots before `first` come out as the last value.
inline void RunningBytes(const FastAudioChannel& f, uint32_t first, Bytes16& low, Bytes16& high) {
    static constexpr Bytes16 kSlot = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
    Bytes16 from = Bytes16{} + static_cast<uint8_t>(first);
    low = DeltaBytes(f, 0) & reinterpret_cast<Bytes16>(kSlot >= from);
    high = DeltaBytes(f, 2) & reinterpret_cast<Bytes16>(kSlot + 16 >= from);
    low += ShiftUp<1>(low);
    high += ShiftUp<1>(high);
    low += ShiftUp<2>(low);
    high += ShiftUp<2>(high);
    low += ShiftUp<4>(low);
    high += ShiftUp<4>(high);
    low += ShiftUp<8>(low);
    high += ShiftUp<8>(high);
    Bytes16 base = Bytes16{} + static_cast<uint8_t>(f.v.previousByte);
    high += base + __builtin_shufflevector(low, low, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15);
    low += base;
}

// After rounds from slot `first` in which channel c wrote written[c] bytes: the bytes written to
// `out` in channel order, and the last value of each channel that wrote, in its low 8 bits.
// Returns the number of bytes.
template <uint32_t N>
__attribute__((always_inline)) inline uint32_t RoundBytes(FastAudioChannel* lane, uint32_t first,
                                                          const uint32_t* written, unsigned char* out) {
    alignas(16) unsigned char bytes[32 * N];
    Bytes16 low[N], high[N];
    for (uint32_t c = 0; c < N; ++c) RunningBytes(lane[c], first, low[c], high[c]);
    if constexpr (N == 1) {
        std::memcpy(bytes, &low[0], 16);
        std::memcpy(bytes + 16, &high[0], 16);
    } else if constexpr (N == 2 || N == 4) {
        Bytes16 zipped[2 * N];
        for (uint32_t h = 0; h < 2; ++h) {
            Bytes16 a = h == 0 ? low[0] : high[0], b = h == 0 ? low[1] : high[1];
            Bytes16 ab0 = __builtin_shufflevector(a, b, 0, 16, 1, 17, 2, 18, 3, 19, 4, 20, 5, 21, 6, 22, 7, 23);
            Bytes16 ab1 = __builtin_shufflevector(a, b, 8, 24, 9, 25, 10, 26, 11, 27, 12, 28, 13, 29, 14, 30, 15, 31);
            if constexpr (N == 2) {
                zipped[2 * h] = ab0;
                zipped[2 * h + 1] = ab1;
            } else {
                Bytes16 x = h == 0 ? low[2] : high[2], y = h == 0 ? low[3] : high[3];
                Bytes16 xy0 = __builtin_shufflevector(x, y, 0, 16, 1, 17, 2, 18, 3, 19, 4, 20, 5, 21, 6, 22, 7, 23);
                Bytes16 xy1 =
                    __builtin_shufflevector(x, y, 8, 24, 9, 25, 10, 26, 11, 27, 12, 28, 13, 29, 14, 30, 15, 31);
                zipped[4 * h] =
                    __builtin_shufflevector(ab0, xy0, 0, 1, 16, 17, 2, 3, 18, 19, 4, 5, 20, 21, 6, 7, 22, 23);
                zipped[4 * h + 1] =
                    __builtin_shufflevector(ab0, xy0, 8, 9, 24, 25, 10, 11, 26, 27, 12, 13, 28, 29, 14, 15, 30, 31);
                zipped[4 * h + 2] =
                    __builtin_shufflevector(ab1, xy1, 0, 1, 16, 17, 2, 3, 18, 19, 4, 5, 20, 21, 6, 7, 22, 23);
                zipped[4 * h + 3] =
                    __builtin_shufflevector(ab1, xy1, 8, 9, 24, 25, 10, 11, 26, 27, 12, 13, 28, 29, 14, 15, 30, 31);
            }
        }
        std::memcpy(bytes, zipped, sizeof zipped);
    } else {
        for (uint32_t c = 0; c < N; ++c) {
            for (uint32_t k = 0; k < 16; ++k) {
                bytes[N * k + c] = low[c][k];
                bytes[N * (k + 16) + c] = high[c][k];
            }
        }
    }
    uint32_t count = 0;
    for (uint32_t c = 0; c < N; ++c) {
        count += written[c];
        if (written[c] > 0) lane[c].v.previousByte = bytes[N * (first + written[c] - 1) + c];
    }
    // Whole rounds from slot 0 are the common case: a copy of fixed size.
    if (count == 32 * N) {
        std::memcpy(out, bytes, 32 * N);
    } else {
        std::memcpy(out, bytes + N * first, count);
    }
    return count;
}

// After the same rounds: each byte's channelDelta recorded, which in the rounds is the delta of
// the channel before (of the last channel a round before, for channel 0), and for the first
// byte of channel 0 the one the rounds started with.
template <uint32_t N>
__attribute__((always_inline)) inline void RoundChannelDeltas(FastAudioChannel* lane, uint32_t first,
                                                              const uint32_t* written, int32_t firstDelta) {
    static constexpr Lanes16 kLane = {0, 1, 2, 3, 4, 5, 6, 7};
    Lanes16 from = Lanes16{} + static_cast<int16_t>(first);
    for (uint32_t c = 0; c < N; ++c) {
        FastAudioChannel& f = lane[c];
        Lanes16 stop = Lanes16{} + static_cast<int16_t>(first + written[c]);
        const int16_t* source = c == 0 ? lane[N - 1].delta + 4 : lane[c - 1].delta + 5;
        for (uint32_t i = 0; i < 32; i += 8) {
            Lanes16 slot = kLane + static_cast<int16_t>(i);
            Lanes16 take = (slot >= from) & (slot < stop);
            Lanes16 kept = Load16(f.channelDelta + i);
            Lanes16 next = (Load16(source + i) & take) | (kept & ~take);
            std::memcpy(f.channelDelta + i, &next, sizeof next);
        }
    }
    if (written[0] > 0) lane[0].channelDelta[first] = static_cast<int16_t>(firstDelta);
}

// GCC's straight-line vectorizer merges scalar steps of a pass into vector ones that cost more
// than they save here: the audio runs measure about 4 % slower with it.
#if defined(__GNUC__) && !defined(__clang__)
#define AUDIO_RUN_NO_SLP __attribute__((optimize("no-tree-slp-vectorize")))
#else
#define AUDIO_RUN_NO_SLP
#endif

// Audio passes of a block of N channels, from the current channel on, for as long as the checks
// at the start of a pass have nothing to do. Returns true when it stopped on the table switch
// symbol (consumed), false when a check is due. The channels' state lives in locals for the run.
// The checks are made once for as many passes as the entry, the flush room and the end of the
// window allow, and the bit position once for as many whole rounds of the channels (from
// channel 0) as cannot reach a refill; a run ends at the end of the window, and the loop around
// starts the next one at its start.
// The predictor is the one of PredictAudioByte and UpdateAudioChannel over the recorded deltas.
template <uint32_t N, bool Wide>
__attribute__((always_inline)) inline bool AudioRunBody(AudioCursor& cur, uint32_t quietBits) {
    UnpackState& st = unpackState;
    const unsigned char* const input = st.inputBuffer;
    const DecodeTable* const tables = st.audioTables;
    uint32_t channel = cur.channel;
    int32_t channelDelta = cur.channelDelta;
    FastAudioChannel lane[N];
    for (uint32_t c = 0; c < N; ++c) OpenAudioChannel(lane[c], st.audioChannels[c]);
    uint32_t passes = static_cast<uint32_t>(cur.bytesLeft) + 1;
    if (passes > kWindowSize - kFlushRoom - cur.pending + 1) passes = kWindowSize - kFlushRoom - cur.pending + 1;
    if (passes > kWindowSize - cur.writePos) passes = kWindowSize - cur.writePos;
    unsigned char* const start = st.window + cur.writePos;
    unsigned char* out = start;
    unsigned char* const end = start + passes;

    uint32_t bitPos = cur.bitPos;
    StreamBits in;
    in.start(input, bitPos);

    // Reads the code of channel c; false on the table switch symbol.
    auto readSymbol = [&](uint32_t c, uint32_t & s) __attribute__((always_inline)) {
        Code code = Lookup(tables[c], in.bits);
        in.consume(input, bitPos, code.length);
        s = code.symbol;
        return s != kTableSwitchAudio;
    };
    // The byte of channel c from its prediction p (weighted sum, before the shift) and residual
    // symbol s, recorded in slot j (the channel's byte count mod 32 before it; the caller counts
    // the byte). Returns the byte's delta.
    auto finishByte = [&](FastAudioChannel & f, int32_t p, uint32_t s, uint32_t j) __attribute__((always_inline)) {
        int32_t q = p >> 3;
        int32_t value = (q & 0xFF) - static_cast<int32_t>(s);
        // The delta needs only the low 8 bits of q - s - the last value, so it does not wait for
        // the value itself: it is the one step that the next byte's prediction waits on.
        int32_t delta = AudioSigned8(q - (static_cast<int32_t>(s) + f.v.previousByte));
        f.residual[j] = static_cast<uint8_t>(s);
        f.channelDelta[j] = static_cast<int16_t>(channelDelta);
        f.delta[j + 5] = static_cast<int16_t>(delta);
        f.v.previousByte = value;
        channelDelta = delta;
        *out++ = static_cast<unsigned char>(value & 0xFF);
        return delta;
    };
    auto decodeByte = [&](uint32_t c, uint32_t s, uint32_t j) __attribute__((always_inline)) {
        FastAudioChannel& f = lane[c];
        const int16_t* h = f.delta + j;
        // The older deltas first: the last value and delta of the channel, and the last delta of
        // all, come from the bytes just before, so they join the sum last.
        int32_t older = f.combined[1] * h[3] + f.combined[2] * h[2] + f.combined[3] * h[1];
        int32_t recent = 8 * f.v.previousByte + f.combined[0] * h[4];
        finishByte(f, older + recent + f.v.weights[4] * channelDelta, s, j);
    };
    // The rounds' bytes: with q the prediction before the shift, the delta is q - 8 (s + the
    // last value) >> 3, and the 8 x the last value in q cancels, so the delta waits on neither
    // value: only the last delta of all goes through a multiply after it. The last value is kept
    // as its low 8 bits (all that the bytes need) and made whole when the rounds end.
    // The bytes themselves and the records of channelDelta are formed after the rounds, from the
    // deltas recorded (RoundBytes, RoundChannelDeltas).
    auto roundByte = [&](FastAudioChannel & f, int32_t older, uint32_t s, uint32_t j) __attribute__((always_inline)) {
        int32_t delta = AudioSigned8((older - 8 * static_cast<int32_t>(s) + f.v.weights[4] * channelDelta) >> 3);
        f.residual[j] = static_cast<uint8_t>(s);
        f.delta[j + 5] = static_cast<int16_t>(delta);
        channelDelta = delta;
        return delta;
    };
#if defined(__SSE2__)
    // The channel's D4..D1 stay in the lanes of `history` from one round to the next, so that
    // the four products are one multiply-add. Every product is at most 34 x 128, so 16-bit lanes
    // hold the deltas and the weights.
    auto decodeByteLanes = [&](uint32_t c, uint32_t s, uint32_t j, __m128i & history) __attribute__((always_inline)) {
        FastAudioChannel& f = lane[c];
        __m128i products = _mm_madd_epi16(history, *reinterpret_cast<const __m128i*>(f.combinedLanes));
        int32_t older = _mm_cvtsi128_si32(_mm_add_epi32(products, _mm_shufflelo_epi16(products, 0x0E)));
        int32_t delta = roundByte(f, older, s, j);
        history = _mm_insert_epi16(_mm_srli_epi64(history, 16), delta, 3);
    };
    // decodeByteLanes for one or two channels, where a channel's next byte comes too soon after
    // the last for its delta to pass through the lanes first: `history` holds D5..D2 and `last`
    // D1, which goes into the lanes as the byte's D2 for the next one.
    auto decodeByteApart = [&](uint32_t c, uint32_t s, uint32_t j, __m128i & history, int32_t & last)
        __attribute__((always_inline)) {
        FastAudioChannel& f = lane[c];
        __m128i products = _mm_madd_epi16(history, *reinterpret_cast<const __m128i*>(f.olderLanes));
        int32_t older = _mm_cvtsi128_si32(_mm_add_epi32(products, _mm_shufflelo_epi16(products, 0x0E)));
        history = _mm_insert_epi16(_mm_srli_epi64(history, 16), last, 3);
        last = roundByte(f, older + f.combined[0] * last, s, j);
    };
#else
    auto decodeByteRound = [&](uint32_t c, uint32_t s, uint32_t j) __attribute__((always_inline)) {
        FastAudioChannel& f = lane[c];
        const int16_t* h = f.delta + j;
        roundByte(f, f.combined[0] * h[4] + f.combined[1] * h[3] + f.combined[2] * h[2] + f.combined[3] * h[1], s, j);
    };
#endif
    // After slot 31 of a channel: the adaptation, and the start of the next round of records.
    auto endRound = [&](FastAudioChannel& f) {
#if defined(AUDIO_WIDE)
        if constexpr (Wide) {
            AdaptFromRecordsWide(f);
            return;
        }
#endif
        AdaptFromRecords(f);
    };
    auto pass = [&](uint32_t c) __attribute__((always_inline)) {
        uint32_t s;
        if (!readSymbol(c, s)) return false;
        FastAudioChannel& f = lane[c];
        uint32_t j = f.v.byteCount % 32;
        f.v.byteCount++;
        decodeByte(c, s, j);
        if (j == 31) endRound(f);
        return true;
    };

    const uint16_t(*const quick)[1u << kQuickBits] = st.audioLookup;
    const uint32_t(*const pairs)[1u << kQuickBits] = st.audioPairLookup;
    bool switched = false;
    for (;;) {
        // Rounds of all channels from channel 0 while their byte counts agree mod 32: as many as
        // the output room, the bit position (a round reads at most kMaxCodeLength x N bits) and
        // the next adaptation allow, counted without a check per pass.
        uint32_t rounds = 0;
        uint32_t j = lane[0].v.byteCount % 32;
        if (channel == 0 && bitPos + kMaxCodeLength * (N - 1) <= quietBits) {
            rounds = (quietBits - bitPos - kMaxCodeLength * (N - 1)) / (kMaxCodeLength * N) + 1;
            uint32_t room = static_cast<uint32_t>(end - out) / N;
            if (rounds > room) rounds = room;
            if (rounds > 32 - j) rounds = 32 - j;
            for (uint32_t c = 1; c < N; ++c) {
                if (lane[c].v.byteCount % 32 != j) rounds = 0;
            }
        }
        if (rounds > 0) {
            uint32_t done = 0;
            uint32_t stop = N;
            // The codes of a round are read in pairs from one input word, loaded at the start of
            // the pair, aligned there and shifted past each code of the pair: at least
            // 64 - 7 - 2 x 15 = 27 bits after the pair, enough for the next pair's lookups; a
            // code longer than the lookup loads its own bits. The first lookup of a pair takes
            // the bits left by the pair before, so that no lookup waits for a load, and the
            // shift by the second code's length is the only step between its lookup and the
            // next pair's.
            uint64_t bits = in.bits;
            uint64_t fresh = 0;
            const int32_t firstDelta = channelDelta;
#if defined(__SSE2__)
            constexpr bool kApart = N <= 2;
            __m128i history[N];
            int32_t last[N];
            for (uint32_t c = 0; c < N; ++c) {
                const int16_t* from = lane[c].delta + j + (kApart ? 0 : 1);
                history[c] = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(from));
                last[c] = lane[c].delta[j + 4];
            }
#endif
            auto decodeRoundByte = [&](uint32_t c, uint32_t s, uint32_t slot) __attribute__((always_inline)) {
#if defined(__SSE2__)
                if constexpr (kApart) {
                    decodeByteApart(c, s, slot, history[c], last[c]);
                } else {
                    decodeByteLanes(c, s, slot, history[c]);
                }
#else
                decodeByteRound(c, s, slot);
#endif
            };
            // The code of channel c by itself; false on the table switch symbol. The word for
            // an even channel is loaded by the caller.
            auto singleCode = [&](uint32_t c, uint32_t slot) __attribute__((always_inline)) {
                uint32_t entry = quick[c][bits >> (64 - kQuickBits)];
                bool switchSymbol = false;
                if (entry == 0) [[unlikely]] {
                    Code code = Lookup(tables[c], BitsAt(input, bitPos));
                    entry = code.symbol << kRoundSymbolShift | code.length;
                    switchSymbol = code.symbol == kTableSwitchAudio;
                }
                bitPos += EntryLength(entry);
                fresh <<= entry & kRoundLengthMask;
                bits = c % 2 == 1 || c == N - 1 ? fresh : bits << (entry & kRoundLengthMask);
                if (switchSymbol) return false;
                decodeRoundByte(c, entry >> kRoundSymbolShift, slot);
                return true;
            };
            // The two codes of a pair of channels in one lookup when both fit in its bits:
            // one lookup and one shift between a pair and the next, where there were two of
            // each. Returns false when the pair's lookup does not settle both.
            auto pairedCodes = [&](uint32_t c, uint32_t slot, uint32_t slot2) __attribute__((always_inline)) {
                uint32_t entry = pairs[c / 2][bits >> (64 - kQuickBits)];
                if (entry == 0) return false;
                bitPos += EntryLength(entry);
                fresh <<= entry & kRoundLengthMask;
                bits = fresh;
                decodeRoundByte(c, (entry >> kPairFirstShift) & 0xFF, slot);
                decodeRoundByte(N == 1 ? c : c + 1, entry >> kPairSecondShift, slot2);
                return true;
            };
            for (; done < rounds; ++done) {
                uint32_t c = 0;
                if constexpr (N == 1) {
                    // Two rounds of the one channel make its pair.
                    fresh = BitsAt(input, bitPos);
                    if (done + 1 < rounds && pairedCodes(0, j + done, j + done + 1)) [[likely]] {
                        ++done;
                        continue;
                    }
                    if (!singleCode(0, j + done)) {
                        stop = 0;
                        break;
                    }
                    continue;
                }
#pragma GCC unroll 2
                for (; c < N; c += 2) {
                    fresh = BitsAt(input, bitPos);
                    if (c + 1 < N) {
                        if (pairedCodes(c, j + done, j + done)) [[likely]]
                            continue;
                        if (!singleCode(c, j + done)) break;
                        if (!singleCode(c + 1, j + done)) {
                            ++c;
                            break;
                        }
                    } else if (!singleCode(c, j + done)) {
                        break;
                    }
                }
                if (c < N) {
                    stop = c;
                    break;
                }
            }
            in.start(input, bitPos);
            // A round cut short by the table switch has written the channels before it.
            uint32_t written[N];
            for (uint32_t c = 0; c < N; ++c) written[c] = done + (stop < N && c < stop ? 1 : 0);
            out += RoundBytes<N>(lane, j, written, out);
            RoundChannelDeltas<N>(lane, j, written, firstDelta);
            for (uint32_t c = 0; c < N; ++c) {
                FastAudioChannel& f = lane[c];
                if (written[c] == 0) continue;
                // The last value whole again: its low 8 bits are those of q - s, q's those of
                // the byte + s.
                int32_t s = f.residual[j + written[c] - 1];
                f.v.previousByte = ((f.v.previousByte + s) & 0xFF) - s;
                f.v.byteCount += written[c];
                if (j + written[c] == 32) endRound(f);
            }
            if (stop < N) {
                channel = stop;
                switched = true;
                break;
            }
        } else {
            // Constant channel numbers let the compiler keep each channel's state apart.
            bool done;
            switch (channel) {
                case 0: done = pass(0); break;
                case 1: done = pass(N > 1 ? 1 : 0); break;
                case 2: done = pass(N > 2 ? 2 : 0); break;
                default: done = pass(N > 3 ? 3 : 0); break;
            }
            if (!done) {
                switched = true;
                break;
            }
            if (++channel >= N) channel = 0;
        }
        if (out == end || bitPos > quietBits) break;
    }

    for (uint32_t c = 0; c < N; ++c) CloseAudioChannel(lane[c], st.audioChannels[c]);
    uint32_t written = static_cast<uint32_t>(out - start);
    cur = {bitPos,
           (cur.writePos + written) & kWindowMask,
           cur.pending + written,
           cur.bytesLeft - static_cast<int32_t>(written),
           channel,
           channelDelta};
    return switched;
}

template <uint32_t N>
__attribute__((noinline)) AUDIO_RUN_NO_SLP bool AudioRun(AudioCursor& cur, uint32_t quietBits) {
    return AudioRunBody<N, false>(cur, quietBits);
}

#if defined(AUDIO_WIDE)
// The same run with three-operand vector steps, shifts by any register and the wide sums.
template <uint32_t N>
__attribute__((noinline)) AUDIO_RUN_NO_SLP AUDIO_WIDE_TARGET bool AudioRunWide(AudioCursor& cur, uint32_t quietBits) {
    return AudioRunBody<N, true>(cur, quietBits);
}

bool WideAvailable() {
    static const bool available = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("bmi2");
    }();
    return available;
}
#endif

bool wideAllowed = true;
}  // namespace

void AllowWideAudioRuns(bool allowed) { wideAllowed = allowed; }

// Channels 0 and 1 and channels 2 and 3 make the pairs; one channel pairs with itself, its code
// of one round with the next.
void BuildAudioLookups() {
    UnpackState& st = unpackState;
    uint32_t n = st.channelCount;
    for (uint32_t c = 0; c < n; ++c) RoundLookup(st.audioTables[c], st.audioLookup[c]);
    for (uint32_t c = 0; c < (n == 1 ? 1 : n / 2); ++c) {
        PairLookup(st.audioLookup[2 * c], st.audioLookup[n == 1 ? 0 : 2 * c + 1], st.audioPairLookup[c]);
    }
}

bool WideAudioRuns() {
#if defined(AUDIO_WIDE)
    return wideAllowed && WideAvailable();
#else
    return false;
#endif
}

bool RunAudioPasses(uint32_t channelCount, AudioCursor& cur, uint32_t quietBits) {
#if defined(AUDIO_WIDE)
    if (WideAudioRuns()) {
        switch (channelCount) {
            case 1: return AudioRunWide<1>(cur, quietBits);
            case 2: return AudioRunWide<2>(cur, quietBits);
            case 3: return AudioRunWide<3>(cur, quietBits);
            default: return AudioRunWide<4>(cur, quietBits);
        }
    }
#endif
    switch (channelCount) {
        case 1: return AudioRun<1>(cur, quietBits);
        case 2: return AudioRun<2>(cur, quietBits);
        case 3: return AudioRun<3>(cur, quietBits);
        default: return AudioRun<4>(cur, quietBits);
    }
}
