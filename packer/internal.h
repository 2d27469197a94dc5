// Internals of the packer: the bit writer, Huffman code building, the model of the decoder's
// audio predictor, the match finder and the LZ parser.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "packer/packer.h"
#include "unpack/audio.h"
#include "unpack/format.h"

namespace packer {

// The marker block and the main header.
std::vector<unsigned char> ArchiveStart(bool solid);
// A file header; it is written again once the sizes and the CRC are known.
struct FileHeaderFields {
    std::string name;
    bool solidFlag = false;
    bool stored = false;
    uint32_t packedSize = 0;
    uint32_t unpackedSize = 0;
    uint32_t crc = 0;
    PackStamp stamp;
};
std::vector<unsigned char> FileHeader(const FileHeaderFields& fields);

// Where entries of method auto look for audio blocks.
enum class AudioSearch {
    kNever,
    kWhenSure,    // only in pieces where every probe finds audio-like bytes
    kProbed,      // where some probe finds them; LZ is not parsed over pieces that are all audio
    kEverywhere,  // every piece, LZ always parsed to price against
};

// How the LZ symbols are found: with hash chains (or the tree) and estimated prices, or with the
// hash tables of the fastest level and whole-bit costs.
enum class Parse {
    kChains,
    kFast,
};

// The choices of one level: how it parses, candidates per position, the bytes the chains are
// hashed on, whether the parse looks one byte ahead before taking a match, how many shortest-path
// parses refine it (0: the lazy parse is written), where audio blocks are tried, whether a binary
// tree finds the matches instead of hash chains (`chainDepth` then bounds its depth), and the
// bytes per audio block at most.
struct Effort {
    Parse parse;
    int chainDepth;
    uint32_t hashBytes;
    bool lazy;
    int optimalRounds;
    AudioSearch audio;
    bool tree;
    uint32_t audioBlockBytes;
};
// The level's choices, with the options' own chain depth and audio block size when given.
Effort EffortFor(const PackOptions& options);

// Length and distance codes looked up: distances directly below kNearDistances, and by steps of
// 1 << kFarShift beyond, where every code's base is a multiple of the step.
constexpr uint32_t kNearDistances = 4096;
constexpr uint32_t kFarShift = 9;
struct SymbolCodes {
    uint8_t length[256];
    uint8_t distance[kNearDistances + (kWindowSize >> kFarShift) + 1];  // the near ones, then the far steps
    SymbolCodes();
};
extern const SymbolCodes symbolCodes;
// Length code for a length value (length minus its offset and bonus), 0..255.
inline uint32_t LengthCode(uint32_t value) { return symbolCodes.length[value]; }
// Distance code for a distance value (distance minus 1), 0..1048575. One load from a chosen index
// rather than a branch: whether a distance is near is as good as random to the branch predictor.
inline uint32_t DistanceCode(uint32_t value) {
    uint32_t far = kNearDistances + (value >> kFarShift);
    return symbolCodes.distance[value < kNearDistances ? value : far];
}

// How many bytes from `a` and `b` agree, at most `limit`. Eight bytes at a time: long matches are
// common in text, and each is measured on every walk.
inline uint32_t CommonLength(const unsigned char* a, const unsigned char* b, uint32_t limit) {
    uint32_t n = 0;
    for (; n + 8 <= limit; n += 8) {
        uint64_t x;
        uint64_t y;
        std::memcpy(&x, a + n, 8);
        std::memcpy(&y, b + n, 8);
        if (x != y) {
            uint64_t diff = x ^ y;
            if constexpr (std::endian::native == std::endian::little) {
                return n + static_cast<uint32_t>(std::countr_zero(diff)) / 8;
            } else {
                return n + static_cast<uint32_t>(std::countl_zero(diff)) / 8;
            }
        }
    }
    while (n < limit && a[n] == b[n]) ++n;
    return n;
}

// Length bonus of a match at `distance`: symbols 257..260 count the step at 257, 270..297 do not.
// (Sums of comparisons, which compile to no branches.)
inline uint32_t RecentBonus(uint32_t distance) {
    return static_cast<uint32_t>(distance >= 257) + static_cast<uint32_t>(distance >= 0x2000) +
           static_cast<uint32_t>(distance >= 0x40000);
}
inline uint32_t MatchBonus(uint32_t distance) {
    return static_cast<uint32_t>(distance >= 0x2000) + static_cast<uint32_t>(distance >= 0x40000);
}
// Length ranges: 270..297 take 3..258 plus their bonus, 257..260 take 2..257 plus theirs.
inline uint32_t MatchMin(uint32_t distance) { return 3 + MatchBonus(distance); }
inline uint32_t MatchMax(uint32_t distance) { return 258 + MatchBonus(distance); }
inline uint32_t RecentMin(uint32_t distance) { return 2 + RecentBonus(distance); }
inline uint32_t RecentMax(uint32_t distance) { return 257 + RecentBonus(distance); }

// MSB-first bit writer that also follows the decoder's input buffer: `Check(limit)` stands where
// the decoder tests `inputPos` against a refill threshold, and records where the refills fall.
// `bytes` holds what is not yet handed on: the stream from byte `handedOn` on.
struct BitWriter {
    std::vector<unsigned char> bytes;
    uint64_t handedOn = 0;
    uint64_t bitCount = 0;
    uint64_t bufferBase = 0;  // stream offset of the decoder's inputBuffer[0]
    bool refilled = false;
    uint64_t lastRefillPos = 0;  // the decoder's inputPos right after the last refill
    void Write(uint32_t value, uint32_t bits);
    void Check(uint32_t limit) {
        uint64_t pos = bitCount >> 3;
        if (pos - bufferBase > limit) {
            // The decoder keeps the last 32 bytes and reads on behind them.
            refilled = true;
            bufferBase += 8160;
            lastRefillPos = pos - bufferBase;
        }
    }
    uint64_t TotalBytes() const { return handedOn + bytes.size(); }
    // Moves the complete bytes to the end of `out`; a byte still being filled stays.
    void HandOn(std::vector<unsigned char>& out);
};

// Many writes in a row: the bits gather in a register and go to the writer's bytes in batches,
// while its bit count stays exact for the pass checks. The writer's bytes are whole again (the
// last one holding the bits written so far) when the run ends.
class BitRun {
public:
    explicit BitRun(BitWriter& out);
    ~BitRun();
    BitRun(const BitRun&) = delete;
    BitRun& operator=(const BitRun&) = delete;
    // `value` in `bits` (at most 32) bits, the highest first; it has no bits above them.
    // The next four bytes are stored whether or not they are complete, and counted only when
    // they are: a branch on that would be guessed wrong about one write in three.
    void Write(uint32_t value, uint32_t bits) {
        pending_ = (pending_ << bits) | value;
        count_ += bits;
        out_.bitCount += bits;
        uint32_t full = count_ >= 32 ? 32 : 0;
        count_ -= full;
        uint32_t word = static_cast<uint32_t>(pending_ >> count_);
        unsigned char* at = batch_ + filled_;
        at[0] = static_cast<unsigned char>(word >> 24);
        at[1] = static_cast<unsigned char>(word >> 16);
        at[2] = static_cast<unsigned char>(word >> 8);
        at[3] = static_cast<unsigned char>(word);
        filled_ += full / 8;
        if (filled_ == sizeof batch_) Flush();
    }

private:
    void Flush();

    BitWriter& out_;
    uint64_t pending_ = 0;
    uint32_t count_ = 0;  // bits in `pending_` not yet in the batch
    uint32_t filled_ = 0;
    unsigned char batch_[256];
};
// Code lengths (at most `limit` bits) for `count` symbols with the given frequencies. Symbols of
// frequency 0 get no code. A lone used symbol is paired with a second one, so that every code
// written is complete and every bit pattern the decoder may look at decodes to a real symbol.
void BuildCodeLengths(const uint64_t* freq, uint32_t count, uint32_t limit, uint8_t* lengths);
// Canonical codes in the order the decoder assigns them.
void BuildCanonicalCodes(const uint8_t* lengths, uint32_t count, uint32_t* codes);
// Bits that symbols with these frequencies take under these lengths.
uint64_t CodedBits(const uint64_t* freq, const uint8_t* lengths, uint32_t count);

// The decoder's audio predictor state (four channels and the last delta of any channel).
struct AudioModel {
    AudioChannelState channels[kMaxAudioChannels];
    int32_t channelDelta;
};
// Residual symbol that makes the decoder produce `byte` on `channel`; advances the model exactly
// as the decoder advances its own state for that symbol.
uint32_t EncodeAudioByte(AudioModel& model, uint32_t channel, uint8_t byte);
// The decoder's own step: the value it produces for symbol `s` (used by tests of the model).
int32_t DecodeAudioByteModel(AudioModel& model, uint32_t channel, uint32_t s);

// One symbol of a block. LZ: `symbol` 0..297 (269 never appears here), `length` and `distance`
// of a match. Audio: `symbol` is the residual 0..255 and `length` the channel.
struct Token {
    uint16_t symbol;
    uint16_t length;
    uint32_t distance;
};

// The decoder's match state.
struct LzState {
    uint32_t recent[4];
    uint32_t recentCount;
    uint32_t lastDistance;
    int32_t lastLength;
};

// Hash chains over one buffer: the history the decoder's window holds, then the stretch being
// packed (at most the window and one piece, whatever the input's size). The chain matches of a
// position are found once, when first asked for, and kept for every plan and parse of the
// stretch, as long as the budget of kept matches lasts.
struct MatchFinder {
    const unsigned char* data = nullptr;
    uint32_t size = 0;
    int chainDepth = 0;
    std::vector<int32_t> head3;
    std::vector<int32_t> prev3;  // previous position with the same hash of `hashBytes` bytes
    std::vector<int32_t> prev2;  // previous position with the same 2 bytes
    std::vector<int32_t> head2;
    uint32_t hashBytes = 3;
    uint32_t cacheFirst = 0;           // buffer position of the first cached position
    std::vector<uint32_t> cacheStart;  // per position: kNotCached or its first match in cacheItems
    std::vector<uint16_t> cacheCount;
    std::vector<uint32_t> cacheItems;  // length << 21 | (distance - 1)
    // Tree mode: head3 holds the roots by a hash of 3 bytes, and each position its two subtrees,
    // the smaller and the greater strings, all older than it. The positions of the stretch have
    // their matches cached as they go in; `treeNext` is the first position not yet in.
    bool tree = false;
    std::vector<int32_t> children;
    uint32_t treeNext = 0;
};
constexpr uint32_t kNotCached = UINT32_MAX;
// Chains over data[0, size) of positions that share a hash of their first `hashBytes` (3 to 8)
// bytes; with `keepMatches` (when more than one parse asks) matches are cached for positions
// from `cacheFirst` on. With `tree` a binary tree takes the chains' place, and the matches of
// every position from `cacheFirst` on are found at once and cached.
void BuildMatchFinder(MatchFinder& finder, const unsigned char* data, uint32_t size, uint32_t cacheFirst,
                      int chainDepth, uint32_t hashBytes, bool keepMatches, bool tree);
// The same finder for the next stretch of the input, without hashing again what both share: `data`
// starts with the last bytes of the finder's data from position `shift` on, and goes on with new ones.
void SlideMatchFinder(MatchFinder& finder, const unsigned char* data, uint32_t size, uint32_t shift,
                      uint32_t cacheFirst, bool keepMatches);

// The fastest level's match finder: per hash of 8 bytes the newest position, per hash of 4 bytes
// about the two newest, kept from one buffer to the next. A position is only a hint:
// every match is checked against the bytes, so a stale one costs a miss and nothing else.
struct FastFinder {
    std::vector<uint32_t> longs;
    std::vector<uint32_t> shorts;
    uint32_t longMask = 0;  // buckets of each table, less one
    uint32_t shortMask = 0;
    uint32_t origin = 0;  // what buffer position 0 is called in the tables; a slide moves it on
};
// Empty tables for a buffer of `size` bytes (smaller ones for small buffers).
void ClearFastFinder(FastFinder& finder, uint32_t size);
// Buffer positions move down by `shift` (the buffer lost its first `shift` bytes).
void SlideFastFinder(FastFinder& finder, uint32_t shift);
// Enters the positions of data[0, count) (the history of a new buffer of `size` bytes).
void FillFastFinder(FastFinder& finder, const unsigned char* data, uint32_t count, uint32_t size);
// Greedy parse of data[begin, end) into LZ tokens, updating `state` as the decoder will; the
// positions it passes are entered as it goes.
void FastParse(FastFinder& finder, const unsigned char* data, uint32_t begin, uint32_t end, LzState& state,
               std::vector<Token>& out);

// log2(x) for x > 0 from exact operations only, so that every machine makes the same choices
// (and so the same archive) whatever its maths library.
double Log2(double x);

// Estimated bits per symbol, taken from the symbols chosen so far.
struct Prices {
    float main[kMainSymbols];
    float dist[kDistanceSymbols];
    float rep[kRepeatLengthSymbols];
};
void InitPrices(Prices& prices, const unsigned char* data, uint32_t size);

// Lazy parse of data[begin, end) into LZ tokens, updating `state` as the decoder will. Prices are
// refreshed every `refreshSymbols` tokens from the choices made.
void ParseLz(MatchFinder& finder, uint32_t begin, uint32_t end, LzState& state, Prices& prices, bool lazy,
             uint32_t refreshSymbols, std::vector<Token>& out);

// Shortest-path parse of data[begin, end) under `prices`, in windows of 32 KiB; each step is
// then coded with the cheapest symbol the real match state allows.
void ParseOptimal(MatchFinder& finder, uint32_t begin, uint32_t end, LzState& state, const Prices& prices,
                  std::vector<Token>& out);
// Prices learnt from the symbols of a parse.
void LearnPrices(Prices& prices, const std::vector<Token>& tokens);

// Applies one LZ token to the decoder's match state.
inline void ApplyToken(LzState& s, const Token& t) {
    if (t.symbol < 256) return;
    uint32_t distance = t.symbol == kRepeatLastMatch ? s.lastDistance : t.distance;
    if (t.symbol != kRepeatLastMatch) {
        s.lastLength = t.symbol >= kFirstShortMatch && t.symbol < kTableSwitchLz ? 2 : t.length;
        s.lastDistance = t.distance;
    }
    s.recent[s.recentCount & 3] = distance;
    s.recentCount++;
}

// What the decoder holds between blocks and entries, as far as the stream decides it. Stored
// lengths that a block leaves to the decoder's own choice are marked unknown, and no later block
// builds on them.
struct DecoderModel {
    uint8_t stored[kStoredLengths];
    bool known[kStoredLengths];
    bool audioMode;
    uint32_t channelCount;  // 0 until an audio table block set it
    uint32_t currentChannel;
    uint8_t lzLengths[kLzLengths];  // the LZ tables in force, as code lengths
    bool lzValid;
    uint8_t audioLengths[4][kAudioSymbols];
    bool audioValid[4];
    LzState lz;
    AudioModel audio;
};
// The state right after a reset (start of a non-solid entry).
void ResetModel(DecoderModel& model);

// One block of an entry: a table block (or the tables in force) and the symbols coded with it.
struct Block {
    bool audio = false;
    uint32_t channels = 0;
    std::vector<Token> tokens;
    uint8_t lengths[kStoredLengths] = {};  // LZ: main, distance, repeat lengths; audio: 257 per channel
    bool switchAfter = false;              // its tables code the switch symbol
    uint32_t endChannel = 0;               // audio: the decoder's currentChannel after the block
};
// Builds the block's code lengths from its symbols (plus the switch symbol when `switchAfter`).
void BuildBlockLengths(Block& block);
// Bits of the block's symbols under `lengths` (UINT64_MAX when one of them has no code).
uint64_t BlockSymbolBits(const Block& block, const uint8_t* lengths);
// True when the tables in force can code the block as they stand.
bool CanInherit(const DecoderModel& model, const Block& block);
uint64_t TableBlockBits(const DecoderModel& model, const Block& block);

void WriteTableBlock(BitWriter& out, DecoderModel& model, const Block& block, EntryStats& stats);
// The block's symbols, each preceded by the decoder's pass check; moves the model's channel on.
void WriteBlockSymbols(BitWriter& out, DecoderModel& model, const Block& block, EntryStats& stats);
// The switch symbol of the block kind in force, coded with the tables in force.
void WriteSwitch(BitWriter& out, const DecoderModel& model, EntryStats& stats);

}  // namespace packer
