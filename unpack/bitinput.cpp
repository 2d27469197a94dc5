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

namespace {

// Sets the entries first..stop - 1 to `entry`, 16 bytes at a time while that many remain: runs of
// one short code are long, and the stores are most of the work of a fill.
template <typename Entry>
void FillEntries(Entry* lookup, uint32_t first, uint32_t stop, Entry entry) {
    constexpr uint32_t kGroup = 16 / sizeof(Entry);
    Entry group[kGroup];
    for (Entry& e : group) e = entry;
    uint32_t p = first;
    for (; stop - p >= kGroup; p += kGroup) std::memcpy(lookup + p, group, sizeof group);
    for (; p < stop; ++p) lookup[p] = entry;
}

}  // namespace

void BuildDecodeTable(const uint8_t* lengths, DecodeTable& table, uint32_t count) {
    // The symbols in four ranges of a quarter each (the last one with the rest), counted and then
    // placed side by side: consecutive symbols mostly share a length, and in one sweep each
    // count or place would wait for the one before.
    const uint32_t quarter = count / 4;
    const uint8_t* ranges[4] = {lengths, lengths + quarter, lengths + 2 * quarter, lengths + 3 * quarter};
    uint32_t counts[4][16] = {};
    for (uint32_t i = 0; i < quarter; ++i) {
        for (uint32_t r = 0; r < 4; ++r) counts[r][ranges[r][i] & 15]++;
    }
    for (uint32_t i = 4 * quarter; i < count; ++i) counts[3][lengths[i] & 15]++;
    uint32_t lengthCount[16];
    for (uint32_t length = 0; length < 16; ++length) {
        lengthCount[length] = counts[0][length] + counts[1][length] + counts[2][length] + counts[3][length];
    }
    const uint32_t coded = count - lengthCount[0];
    lengthCount[0] = 0;

    table.limits[0] = 0;
    table.firstIndex[0] = 0;
    uint32_t code = 0;
    for (uint32_t length = 1; length <= 15; ++length) {
        code = (code + lengthCount[length]) * 2;
        uint32_t limit = code << (15 - length);
        table.limits[length] = limit > 0xFFFF ? 0xFFFF : limit;
        table.firstIndex[length] = table.firstIndex[length - 1] + lengthCount[length - 1];
    }

    // Where each range places its next symbol of each length, in a scratch copy where the
    // symbols without a code go past the coded ones, so that placing takes no branch. Only the
    // coded ones are copied: the table's slots beyond them keep what they held. (Positions in a
    // local array measured faster than pointers into the table.)
    uint32_t sorted[kMainSymbols];
    uint16_t next[4][16];
    for (uint32_t length = 0; length < 16; ++length) {
        uint32_t at = length == 0 ? coded : table.firstIndex[length];
        for (uint32_t r = 0; r < 4; ++r) {
            next[r][length] = static_cast<uint16_t>(at);
            at += counts[r][length];
        }
    }
    for (uint32_t i = 0; i < quarter; ++i) {
        for (uint32_t r = 0; r < 4; ++r) sorted[next[r][ranges[r][i] & 15]++] = r * quarter + i;
    }
    for (uint32_t i = 4 * quarter; i < count; ++i) sorted[next[3][lengths[i] & 15]++] = i;
    std::memcpy(table.symbols, sorted, coded * sizeof sorted[0]);
    table.symbolCount = count;

    // The lookup in front of the search.
    uint32_t settled =
        ForEachSettledRun(table, kQuickBits, [&](uint32_t first, uint32_t stop, uint32_t length, uint32_t slot) {
            auto entry = static_cast<uint16_t>(length << kQuickLengthShift | table.symbols[slot]);
            FillEntries(table.quick, first, stop, entry);
        });
    std::memset(table.quick + settled, 0, ((1u << kQuickBits) - settled) * sizeof table.quick[0]);
}

uint32_t DecodeSymbol(const DecodeTable& table) {
    uint32_t v = PeekBits16() & 0xFFFEu;
    uint32_t length = SearchCodeLength(table, v);
    SkipBits(length);
    return SymbolAt(table, v, length);
}
