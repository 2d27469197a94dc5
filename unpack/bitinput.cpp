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

    // The lookup in front of the search.
    uint32_t settled =
        ForEachSettledRun(table, kQuickBits, [&](uint32_t first, uint32_t stop, uint32_t length, uint32_t symbol) {
            auto entry = static_cast<uint16_t>(length << kQuickLengthShift | symbol);
            for (uint32_t prefix = first; prefix < stop; ++prefix) table.quick[prefix] = entry;
        });
    for (uint32_t prefix = settled; prefix < (1u << kQuickBits); ++prefix) table.quick[prefix] = 0;
}

uint32_t DecodeSymbol(const DecodeTable& table) {
    uint32_t v = PeekBits16() & 0xFFFEu;
    uint32_t length = SearchCodeLength(table, v);
    SkipBits(length);
    return SymbolAt(table, v, length);
}
