// The pieces that the fast LZ loop (unpack/fast_lz.cpp) and the fast audio run
// (unpack/fast_audio.cpp) share: the bit reading and the table lookup of both, the entries of
// the LZ loop's lookups, and the hand-over of the loop's locals to an audio run.
//
// Both load the next input word at every code instead of testing whether the bits run short:
// that test is taken at no regular interval, and the mispredictions cost more than the loads.
// Every load happens at the start of a pass (`inputPos` 8162 or less) or at most 20 bits into
// it, so at `inputPos` 8165 or less; it reads 8 bytes, no byte beyond 8172. Bytes loaded
// but not consumed change nothing, and the bits consumed are those the reference consumes.
//
// The lookup of the first kQuickBits bits stands in front of the limits search (see
// BuildDecodeTable); when it does not settle the length, the search starts one bit longer,
// since the limits never decrease.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>

#include "unpack/internal.h"

// The eight bytes at p as one number, the first byte highest: the next 64 bits in stream order.
inline uint64_t LoadBits(const unsigned char* p) {
    uint64_t v;
    std::memcpy(&v, p, 8);
    if constexpr (std::endian::native == std::endian::little) v = __builtin_bswap64(v);
    return v;
}

// The input from bit position `pos` on, left-aligned: at least 57 valid bits (see above for
// where it may load).
inline uint64_t BitsAt(const unsigned char* input, uint32_t pos) { return LoadBits(input + (pos >> 3)) << (pos & 7); }

// A code found in the input: its length in bits and the symbol it stands for.
struct Code {
    uint32_t length;
    uint32_t symbol;
};

// The code that the left-aligned bits start with. The lookup index is the top kQuickBits bits as
// they stand: the lowest bit of the 16-bit value that the search clears is not among them, and
// taking them straight from `bits` keeps the step from one symbol to the next short.
inline Code Lookup(const DecodeTable& table, uint64_t bits) {
    uint32_t entry = table.quick[bits >> (64 - kQuickBits)];
    if (entry != 0) [[likely]] {
        return {entry >> kQuickLengthShift, entry & ((1u << kQuickLengthShift) - 1)};
    }
    uint32_t v = static_cast<uint32_t>(bits >> 48) & 0xFFFEu;
    uint32_t length = kQuickBits + 1;
    while (length < 15 && v >= table.limits[length]) ++length;
    return {length, SymbolAt(table, v, length)};
}

// The bits from a bit position on, left-aligned, for code after code without a branch to reload
// them. Each step shifts the word loaded at the previous code's position into place, which has
// at least 64 - 7 - 15 = 42 bits from the current position on, and loads the word for the next
// step; so no step waits on a load that depends on the code just decoded, and `bits` holds at
// least 27 valid bits after every step. Loads read at the position of a code, never beyond it.
struct StreamBits {
    uint64_t bits;
    uint64_t word;
    uint32_t wordBase;  // bit position of the word's first bit

    void start(const unsigned char* input, uint32_t bitPos) {
        word = LoadBits(input + (bitPos >> 3));
        wordBase = bitPos & ~7u;
        bits = word << (bitPos - wordBase);
    }
    // Consumes a code of `length` bits that starts at bitPos; returns the valid bits left.
    uint32_t consume(const unsigned char* input, uint32_t& bitPos, uint32_t length) {
        uint32_t base = wordBase;
        uint64_t ahead = word << (bitPos - wordBase);
        word = LoadBits(input + (bitPos >> 3));
        wordBase = bitPos & ~7u;
        bits = ahead << length;
        bitPos += length;
        return 64 - (bitPos - base);
    }
};

// Entries of the fast loop's lookups (UnpackState::mainLookup, distanceLookup). Each settles the
// symbol whose code a prefix of kMainLookupBits (kDistanceLookupBits) bits starts with:
//   bits 0..5    bits the symbol takes: its code and all its extra bits
//   bits 6..10   extra bits left to add: the last of the bits it takes, beyond the prefix
//   bits 11..28  value (distance lookup: bits 11..31)
//   bit 29       main: a match at a recent distance or the last match again
//   bit 30       main: a short match
//   bit 31       main: a literal (main entries with none of the three are long matches)
// The value is the literal byte, a long match's length before the far-match bonus, a short
// match's distance, the symbol less 256 of a recent or last match, or a distance, with the
// extra bits that lie within the prefix added in. An entry of 0 settles nothing: the code is
// longer than the prefix, the table was never built, or (main) the symbol is the table switch.
constexpr uint32_t kLookupExtraShift = 6;
constexpr uint32_t kLookupValueShift = 11;
constexpr uint32_t kLookupRecentMatch = 1u << 29;
constexpr uint32_t kLookupShortMatch = 1u << 30;
constexpr uint32_t kLookupLiteral = 1u << 31;

// The loop's locals that an audio run takes over and gives back.
struct AudioCursor {
    uint32_t bitPos;
    uint32_t writePos;
    uint32_t pending;
    int32_t bytesLeft;
    uint32_t channel;
    int32_t channelDelta;
};

// Audio passes of the current block of `channelCount` channels from the current channel on, for
// as long as the checks at the start of a pass have nothing to do (fast_audio.cpp). Returns true
// when it stopped on the table switch symbol (consumed), false when a check is due.
bool RunAudioPasses(uint32_t channelCount, AudioCursor& cur, uint32_t quietBits);

// Whether the audio runs take their AVX2 form where the processor has it (the default), and
// whether they do now. Tests run both forms.
void AllowWideAudioRuns(bool allowed);
bool WideAudioRuns();
