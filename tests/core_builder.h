// Hand-built RAR 2.0 archives and packed bit streams for the reader and unpacker tests.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "archive/archive.h"

namespace core_test {

using Bytes = std::vector<unsigned char>;

// Standard CRC-32, computed bit by bit (independent of the reader's table).
uint32_t Crc32(const Bytes& data);

Bytes BytesOf(const std::string& text);

// Writes numbers most significant bit first, bytes in stream order; the last byte is padded with 0.
class BitWriter {
public:
    void Put(uint32_t value, uint32_t bits);
    uint64_t BitCount() const { return bitCount_; }
    Bytes Finish() const { return bytes_; }

private:
    Bytes bytes_;
    uint64_t bitCount_ = 0;
};

// Canonical codes (shorter first, then by symbol) for a set of code lengths.
struct CanonicalCode {
    std::vector<uint8_t> lengths;
    std::vector<uint32_t> codes;
    explicit CanonicalCode(std::vector<uint8_t> codeLengths);
    void Put(BitWriter& out, uint32_t symbol) const;
};

// A stream writer with simple fixed codes: every main symbol 9 bits, every distance symbol 6 bits,
// every repeat-length symbol 5 bits (so a symbol's code is its own number); audio symbols 9 bits.
// Table blocks code their lengths with a bit-length code of 19 symbols of 5 bits each.
class StreamWriter {
public:
    BitWriter bits;

    // An LZ table block with the fixed lengths above, keep flag 0.
    void LzTables();
    // An audio table block with `channels` channels, every audio symbol 9 bits, keep flag 0.
    void AudioTables(uint32_t channels);
    // An audio table block with the given code lengths, 257 a channel, keep flag 0.
    void AudioTables(uint32_t channels, const std::vector<uint8_t>& lengths);
    // A table block from raw parts: header bits, 19 bit-code lengths, then code-length symbols
    // given as (symbol, extra bits value) pairs coded with the bit-length code those lengths define.
    void TableBlock(bool audio, bool keep, uint32_t channels, const std::vector<uint8_t>& bitLengths,
                    const std::vector<std::pair<uint32_t, uint32_t>>& symbols);

    void Literal(uint32_t byte) { Main(byte); }
    void Main(uint32_t symbol) { bits.Put(symbol, 9); }
    void AudioSymbol(uint32_t symbol) { bits.Put(symbol, 9); }
    // Symbols 270..297: length code, its extra bits, distance code, its extra bits.
    void Match(uint32_t lengthCode, uint32_t lengthExtra, uint32_t distanceCode, uint32_t distanceExtra);
    // A match of `length` 3..257 (before any distance bonus) at `distance` 1..1048576, symbols 270..297.
    void LongMatch(uint32_t length, uint32_t distance);
    // Symbols 261..268.
    void ShortMatch(uint32_t k, uint32_t extra);
    // Symbols 257..260: which 1..4, repeat-length code and its extra bits.
    void RecentMatch(uint32_t which, uint32_t lengthCode, uint32_t lengthExtra);
    void RepeatLast() { Main(256); }
    void TableSwitch() { Main(269); }

    Bytes Finish() const { return bits.Finish(); }
};

// Builds a stream of one non-solid LZ entry and, beside it, the bytes it must give: a match
// copies out[i - distance], or a zero of the reset window when that lies before the start.
struct LzModel {
    StreamWriter w;
    Bytes out;
    LzModel() { w.LzTables(); }
    void Literal(unsigned char b);
    // The bytes of a match just written to `w` (or about to be).
    void Copy(uint32_t length, uint32_t distance);
    // A 270..297 match of `length` bytes in all, distance bonus included.
    void Match(uint32_t length, uint32_t distance);
};

struct Entry {
    std::string name;
    Bytes packed;
    uint32_t unpSize = 0;
    uint32_t fileCrc = 0;
    uint8_t method = 0x30;
    uint8_t unpVer = 20;
    uint16_t flags = 0x8000;
    uint16_t extraHeaderBytes = 0;  // bytes after the name that HEAD_SIZE counts
    uint16_t nameSizeOverride = 0xFFFF;
};

Entry StoredEntry(const std::string& name, const Bytes& data);
// A compressed entry: `packed` decodes to `data`.
Entry PackedEntry(const std::string& name, const Bytes& packed, const Bytes& data, bool solid = false);

Bytes RarMarker();
Bytes MainHeaderBytes(uint16_t flags, uint16_t headSize = 13);
Bytes FileHeaderBytes(const Entry& entry);
// A block of another type: 7 header bytes plus `extra` header bytes, ADD_SIZE when `addSize` is given.
Bytes OtherBlock(uint8_t type, uint16_t extra, const Bytes& addedData, bool withAddSizeFlag);

Bytes Archive(const std::vector<Entry>& entries, uint16_t mainFlags = 0);

void Append(Bytes& to, const Bytes& from);

// Runs ExtractEntry over a copy of `archive` held in a heap block of exactly its size.
struct Extraction {
    int result = 0;
    bool dataNull = true;
    uint32_t size = 0;
    Bytes data;
    ExtractError reason = ExtractError::None;
};
Extraction Extract(const Bytes& archive, const std::string& name);

}  // namespace core_test

namespace core_test {

// Drives Unpack directly, entry after entry, as the archive walk would: one window for all
// entries, the unpacker state cleared once at construction, the packed bytes from memory.
class UnpackHarness {
public:
    UnpackHarness();
    ~UnpackHarness();
    // Decodes one entry from `packed`; with `wanted`, into a fresh output buffer of `unpSize` bytes.
    void Run(const Bytes& packed, uint32_t unpSize, bool solid = false, bool wanted = true);
    // The output buffer, all `unpSize` bytes of it.
    Bytes Output() const { return output_; }
    uint32_t outputCount = 0;
    int32_t bytesLeftAfter = 0;
    bool streamEnded = false;
    unsigned char* window() { return window_.data(); }

private:
    std::vector<unsigned char> window_;
    Bytes output_;
};

}  // namespace core_test

namespace core_test {
// Makes `packed` the input of the unpacker (held until the next call), as an UnpackIo record
// would, and leaves the rest of the unpacker state alone.
void SetInput(const Bytes& packed);
// Clears the unpacker state, makes `packed` its input and does the first fill of the bit input
// at bit position 0.
void FeedInput(const Bytes& packed);
uint64_t BitPosition();
}  // namespace core_test
