// The RAR 2.0 unpacker: bit input, canonical Huffman tables, code tables, LZ decoding into a
// 1 MiB circular window and the multimedia (audio) delta decoder. Its state is one module-level
// record that carries over between the entries of one extraction. It knows nothing of archives:
// its caller hands it both ends of an entry in one UnpackIo record.
#pragma once

#include <cstdint>

#include "unpack/audio.h"
#include "unpack/format.h"

// Room left in the window below which the pending bytes are flushed first.
constexpr uint32_t kFlushRoom = 270;

// Bits of the left-aligned code value looked up in one step before the limits search.
constexpr uint32_t kQuickBits = 11;
// A lookup entry: code length << kQuickLengthShift | symbol; 0 when the prefix does not settle it.
constexpr uint32_t kQuickLengthShift = 12;

// One canonical Huffman decoding table. `symbols` has room for the largest alphabet (298); a
// table uses its first `symbolCount` slots. `quick` is derived from the other fields each time the
// table is built: for every kQuickBits-bit prefix of a code value it holds the code length and
// the symbol when the limits search would settle on a length of at most kQuickBits bits for
// every value with that prefix, and 0 otherwise.
struct DecodeTable {
    uint32_t symbolCount;
    uint32_t limits[16];
    uint32_t firstIndex[16];
    uint32_t symbols[kMainSymbols];
    uint16_t quick[1u << kQuickBits];
};

// Bits of the code value that the fast loop's lookups in front of the main and distance tables
// take at once (unpack/fast_lookup.cpp).
constexpr uint32_t kMainLookupBits = 12;
constexpr uint32_t kDistanceLookupBits = 11;

// Both ends of one entry's decoding, set by the caller before Unpack and read back after it.
struct UnpackIo {
    // Places up to `count` packed bytes of the entry at `destination` and returns how many; 0 when
    // nothing more can be read. `source` is passed through untouched.
    int (*readPacked)(void* source, unsigned char* destination, uint32_t count);
    void* source;
    // Where the entry's bytes go: `outputSize` bytes at `output`, of which the first `outputCount`
    // are written. With a null `output` they go to `writeOutput` in pieces as the window is
    // flushed, under the same limit of `outputSize`; with neither they are dropped (an entry
    // decoded only for the window it leaves). `sink` is passed through untouched.
    unsigned char* output;
    uint32_t outputSize;
    uint32_t outputCount;
    void (*writeOutput)(void* sink, const unsigned char* data, uint32_t count);
    void* sink;
    // Bytes still to decode, the entry's size at the start; decoding runs while it is not negative.
    int32_t bytesLeft;
    // The entry goes on from the window, distances and tables of the one before.
    bool solid;
    unsigned char* window;  // kWindowSize bytes, kept by the caller between entries
    // Set by Unpack when the packed bytes ended before the entry was complete.
    bool streamEnded;
};

struct UnpackState {
    // The record of the entry being decoded; null outside Unpack.
    UnpackIo* io;

    // Bit input. The buffer has 8 bytes beyond its 8192 so that the fast path may load 32 bits at
    // once at any position the 24-bit peek can reach; those bytes stay 0 and never take part in
    // a result.
    unsigned char inputBuffer[kInputBufferSize + 8];
    uint32_t inputPos;
    uint32_t bitOffset;
    uint32_t validBytes;
    // Number of leading bytes of `inputBuffer` that hold packed bytes of the current entry as it
    // is really stored (unlike `validBytes`, which a fill that reads nothing lowers to `inputPos`).
    // Decoding that consumes a bit beyond them reads data that was never packed.
    uint32_t inputEnd;
    // Set when the decoding loop of an entry consumed bits beyond `inputEnd`: the entry is
    // damaged and ends there, and the extraction fails.
    bool inputOverrun;

    // Code tables.
    uint8_t storedLengths[kStoredLengths];
    bool audioMode;
    uint32_t channelCount;
    uint32_t currentChannel;
    DecodeTable bitLengthTable;
    DecodeTable mainTable;
    DecodeTable distanceTable;
    DecodeTable repeatLengthTable;
    DecodeTable audioTables[kMaxAudioChannels];
    // The fast loop's lookups, built with the main and distance tables of every LZ block; all 0
    // (nothing settled) until the first one.
    uint32_t mainLookup[1u << kMainLookupBits];
    uint32_t distanceLookup[1u << kDistanceLookupBits];
    // The audio runs' lookups, built with the tables of every audio block (unpack/fast_audio.cpp):
    // one per channel, and one per pair of channels that settles both codes at once.
    uint16_t audioLookup[kMaxAudioChannels][1u << kQuickBits];
    uint32_t audioPairLookup[kMaxAudioChannels / 2][1u << kQuickBits];

    // LZ decoding and window.
    unsigned char* window;
    uint32_t writePos;
    uint32_t flushedPos;
    // False from a reset until the window holds no byte that stands for the reset's zeros: until
    // then the bytes from writePos (not yet wrapped round) to the end of the window are those
    // zeros, still unwritten. They are written when a match first reaches back to them.
    bool windowFilled;
    uint32_t recentDistances[4];
    uint32_t recentCount;
    uint32_t lastDistance;
    int32_t lastLength;

    // Multimedia decoder.
    AudioChannelState audioChannels[kMaxAudioChannels];
    int32_t channelDelta;
};

extern UnpackState unpackState;

// Bit input and Huffman decoding tables.
// The input position as one count of bits, as the fast loops keep it, and back.
inline uint32_t InputBitPosition(const UnpackState& st) { return st.inputPos * 8 + st.bitOffset; }
inline void SetInputBitPosition(UnpackState& st, uint32_t bitPos) {
    st.inputPos = bitPos >> 3;
    st.bitOffset = bitPos & 7;
}
uint16_t PeekBits16();
void SkipBits(uint32_t n);
uint32_t ReadBits(uint32_t n);  // 1..16 bits, most significant first
void RefillInput(bool first);
void BuildDecodeTable(const uint8_t* lengths, DecodeTable& table, uint32_t count);
uint32_t DecodeSymbol(const DecodeTable& table);

// Code tables.
void ReadCodeTables();
void BuildLzLookups();
void BuildAudioLookups();
void ReadTrailingTables();

// LZ decoding and output window.
void Unpack(UnpackIo& io);
void ResetUnpacker();
void CopyMatch(uint32_t length, uint32_t distance);
void FlushWindow();

// Multimedia decoder.
int32_t DecodeAudioByte(uint32_t s);

// Brings the whole unpacker state back to what it is at program start (all zero), so that no
// extraction depends on what an earlier one left behind. Run at the start of every extraction.
void ClearUnpackState();

// Two decoders give the same bytes: the reference follows the description step by step (limits
// search for every symbol, byte-by-byte match copies); the fast one adds a lookup table in front
// of the search, keeps the bit position in locals and copies matches that neither overlap nor
// wrap in bulk. The fast one is the default; tests compare the two.
enum class DecoderPath { Reference, Fast };
void SetDecoderPath(DecoderPath path);
DecoderPath GetDecoderPath();
