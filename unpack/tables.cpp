// Reading the delta-coded code tables of a table block, and the tables that may follow an entry.
//
// Choices where the format leaves the decoder free:
// - Symbol 16 as the first code-length symbol of a block repeats a length of 0.
// - The positions of the work area that a block does not reach (beyond 374 lengths of an LZ
//   block, or 257 x channels of an audio block) keep the stored lengths they had (0 after a
//   block with the keep flag 0), so a later keep-flag block with more channels builds on the
//   last lengths actually given there.
#include <cstring>

#include "unpack/fast.h"
#include "unpack/unpack.h"

void ReadCodeTables() {
    UnpackState& st = unpackState;
    if (st.inputPos > kTablesRefillLimit) RefillInput(false);

    uint32_t header = PeekBits16();
    st.audioMode = (header & 0x8000) != 0;
    if ((header & 0x4000) == 0) std::memset(st.storedLengths, 0, sizeof st.storedLengths);
    SkipBits(2);

    uint32_t size;
    if (st.audioMode) {
        st.channelCount = ((header >> 12) & 3) + 1;
        if (st.currentChannel >= st.channelCount) st.currentChannel = 0;
        SkipBits(2);
        size = kAudioSymbols * st.channelCount;
    } else {
        size = kLzLengths;
    }

    uint8_t bitLengths[kBitLengthSymbols];
    for (uint32_t i = 0; i < kBitLengthSymbols; ++i) bitLengths[i] = static_cast<uint8_t>(ReadBits(4));
    BuildDecodeTable(bitLengths, st.bitLengthTable, kBitLengthSymbols);

    uint8_t lengths[kStoredLengths];
    std::memcpy(lengths, st.storedLengths, sizeof lengths);
    // The bit position kept in a local between refills and the symbols taken through the
    // bit-length table's lookup: the same bits that PeekBits16 and DecodeSymbol take, in fewer
    // steps that wait on each other.
    const unsigned char* input = st.inputBuffer;
    uint32_t bitPos = InputBitPosition(st);
    StreamBits stream;
    stream.start(input, bitPos);
    uint32_t i = 0;
    while (i < size) {
        if ((bitPos >> 3) > kLengthRefillLimit) {
            SetInputBitPosition(st, bitPos);
            RefillInput(false);
            bitPos = InputBitPosition(st);
            stream.start(input, bitPos);
        }
        Code code = Lookup(st.bitLengthTable, stream.bits);
        stream.consume(input, bitPos, code.length);
        uint32_t s = code.symbol;
        if (s < 16) {
            lengths[i] = static_cast<uint8_t>((st.storedLengths[i] + s) & 15);
            ++i;
            continue;
        }
        // The count's bits: at most 7 of the 27 or more that the stream holds.
        uint32_t countBits = s == 16 ? 2 : s == 17 ? 3 : 7;
        uint32_t n = static_cast<uint32_t>(stream.bits >> (64 - countBits));
        stream.consume(input, bitPos, countBits);
        if (s == 16) {
            n += 3;
            uint8_t previous = i > 0 ? lengths[i - 1] : 0;
            for (; n > 0 && i < size; --n) lengths[i++] = previous;
        } else {
            n += s == 17 ? 3 : 11;
            for (; n > 0 && i < size; --n) lengths[i++] = 0;
        }
    }
    SetInputBitPosition(st, bitPos);

    if (st.audioMode) {
        for (uint32_t c = 0; c < st.channelCount; ++c) {
            BuildDecodeTable(lengths + kAudioSymbols * c, st.audioTables[c], kAudioSymbols);
        }
        BuildAudioLookups();
    } else {
        BuildDecodeTable(lengths, st.mainTable, kMainSymbols);
        BuildDecodeTable(lengths + kMainSymbols, st.distanceTable, kDistanceSymbols);
        BuildDecodeTable(lengths + kMainSymbols + kDistanceSymbols, st.repeatLengthTable, kRepeatLengthSymbols);
        BuildLzLookups();
    }
    std::memcpy(st.storedLengths, lengths, sizeof lengths);
}

void ReadTrailingTables() {
    UnpackState& st = unpackState;
    if (static_cast<uint64_t>(st.validBytes) < static_cast<uint64_t>(st.inputPos) + 5) return;
    if (st.audioMode) {
        if (DecodeSymbol(st.audioTables[st.currentChannel]) == kTableSwitchAudio) ReadCodeTables();
    } else {
        if (DecodeSymbol(st.mainTable) == kTableSwitchLz) ReadCodeTables();
    }
}
