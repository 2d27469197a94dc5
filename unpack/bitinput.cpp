// Bit input over the 8192-byte buffer and canonical Huffman decoding tables.
#include <cstring>

#include "unpack/internal.h"
#include "unpack/unpack.h"

uint16_t PeekBits16() {
    const UnpackState& st = unpackState;
    const unsigned char* p = st.inputBuffer + st.inputPos;
    uint32_t bits = (static_cast<uint32_t>(p[0]) << 16) | (static_cast<uint32_t>(p[1]) << 8) | p[2];
    return static_cast<uint16_t>(bits >> (8 - st.bitOffset));
}

void SkipBits(uint32_t n) {
    UnpackState& st = unpackState;
    st.bitOffset += n;
    st.inputPos += st.bitOffset / 8;
    st.bitOffset %= 8;
}

uint32_t ReadBits(uint32_t n) {
    uint32_t value = static_cast<uint32_t>(PeekBits16()) >> (16 - n);
    SkipBits(n);
    return value;
}

namespace {
int ReadPackedInput(unsigned char* destination, uint32_t count) {
    UnpackIo& io = *unpackState.io;
    return io.readPacked(io.source, destination, count);
}
}  // namespace

void RefillInput(bool first) {
    UnpackState& st = unpackState;
    if (first) {
        int n = ReadPackedInput(st.inputBuffer, kInputBufferSize);
        st.validBytes = static_cast<uint32_t>(n);
        st.inputEnd = st.validBytes;
        st.inputPos = 0;
        return;
    }
    std::memmove(st.inputBuffer, st.inputBuffer + kInputBufferSize - 32, 32);
    st.inputPos %= 32;
    int n = ReadPackedInput(st.inputBuffer + 32, kInputBufferSize - 32);
    if (n > 0) {
        st.validBytes = static_cast<uint32_t>(n) + 32;
        st.inputEnd = st.validBytes;
    } else {
        st.validBytes = st.inputPos;
        st.inputEnd = st.inputEnd > kInputBufferSize - 32 ? st.inputEnd - (kInputBufferSize - 32) : 0;
    }
}

void BuildDecodeTable(const uint8_t* lengths, DecodeTable& table, uint32_t count) {
    uint32_t lengthCount[16] = {};
    for (uint32_t i = 0; i < count; ++i) lengthCount[lengths[i] & 15]++;
    lengthCount[0] = 0;

    uint32_t next[16];
    table.limits[0] = 0;
    table.firstIndex[0] = 0;
    next[0] = 0;
    uint32_t code = 0;
    for (uint32_t length = 1; length <= 15; ++length) {
        code = (code + lengthCount[length]) * 2;
        uint32_t limit = code << (15 - length);
        table.limits[length] = limit > 0xFFFF ? 0xFFFF : limit;
        table.firstIndex[length] = table.firstIndex[length - 1] + lengthCount[length - 1];
        next[length] = table.firstIndex[length];
    }
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t length = lengths[i] & 15;
        if (length != 0) table.symbols[next[length]++] = i;
    }
    table.symbolCount = count;

    // The lookup in front of the search. A prefix settles the result when the search, run on
    // the prefix with all lower bits 0, stops at a length no longer than the prefix: every limit
    // up to that length is then a multiple of 2^(16 - length) or the clamp 0xFFFF, so every value
    // with the prefix gives the same length and symbol. The search stops at length L for the
    // prefixes from where length L - 1 stopped up to limits[L] / 2^(16 - kQuickBits), rounded up.
    // Where L - 1 stopped is a multiple of 2^(kQuickBits - L) (limits[L - 1] is a multiple of
    // 2^(17 - L) there), so the prefixes of length L come in whole runs of that many, one run per
    // code, each of one symbol.
    constexpr uint32_t shift = 16 - kQuickBits;
    uint32_t prefix = 0;
    for (uint32_t length = 1; length <= kQuickBits; ++length) {
        uint32_t end = (table.limits[length] + (1u << shift) - 1) >> shift;
        uint32_t run = 1u << (kQuickBits - length);
        while (prefix < end) {
            auto entry = static_cast<uint16_t>(length << kQuickLengthShift | SymbolAt(table, prefix << shift, length));
            uint32_t stop = end - prefix < run ? end : prefix + run;
            for (; prefix < stop; ++prefix) table.quick[prefix] = entry;
        }
    }
    for (; prefix < (1u << kQuickBits); ++prefix) table.quick[prefix] = 0;
}

uint32_t DecodeSymbol(const DecodeTable& table) {
    uint32_t v = PeekBits16() & 0xFFFEu;
    uint32_t length = SearchCodeLength(table, v);
    SkipBits(length);
    return SymbolAt(table, v, length);
}
