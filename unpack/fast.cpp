// The fast decoding loop. Pass for pass it does what DecodeLoopReference does, with the same
// checks at the start of every pass (refill, end of the packed bytes, flush), so the bytes, the
// end of the entry and the state left behind are the same. What makes it faster:
// - A 64-bit bit buffer kept across passes and reloaded from the input buffer only when it may
//   run short: before a code when it holds fewer than 15 bits, and before the rest of a match
//   when it holds fewer than 36. A load happens within one code of the start of a pass, so at
//   `inputPos` 8164 or less, and yields at least 57 bits after the bit offset; it reads no byte
//   beyond 8171, within the 8 spare bytes of the buffer. Bytes loaded but not consumed change
//   nothing, and the bits consumed are those the reference consumes.
// - Passes that follow one another without anything for the start-of-pass checks to do run in
//   a tight loop: literals of an LZ block, and the bytes of an audio block.
// - The audio predictor runs inline, with the channel and the last delta in locals.
// - The lookup of the first kQuickBits bits in front of the limits search (see
//   BuildDecodeTable); when it does not settle the length, the search starts one bit longer,
//   since the limits never decrease.
// - Bulk copies of matches that do not wrap the window, 8 bytes at a time whenever no chunk
//   can read a byte that the same chunk writes.
#include <bit>
#include <cstring>

#include "archive/reader.h"
#include "unpack/internal.h"

namespace {

// The most bits one pass reads: a 15-bit symbol, 5 length bits, a 15-bit distance symbol and
// 16 distance bits.
constexpr uint32_t kMaxPassBits = 51;

inline uint64_t LoadBits(const unsigned char* p) {
    uint64_t v;
    std::memcpy(&v, p, 8);
    if constexpr (std::endian::native == std::endian::little) v = __builtin_bswap64(v);
    return v;
}

// Decodes one symbol from the left-aligned bits; consumes its code. The lookup index is the top
// kQuickBits bits as they stand: the lowest bit of the 16-bit value that the search clears is not
// among them, and taking them straight from `bits` keeps the step from one symbol to the next short.
inline uint32_t Decode(const DecodeTable& table, uint64_t& bits, uint32_t& avail, uint32_t& bitPos) {
    uint32_t entry = table.quick[bits >> (64 - kQuickBits)];
    uint32_t length;
    uint32_t symbol;
    if (entry != 0) [[likely]] {
        length = entry >> kQuickLengthShift;
        symbol = entry & ((1u << kQuickLengthShift) - 1);
    } else {
        uint32_t v = static_cast<uint32_t>(bits >> 48) & 0xFFFEu;
        length = kQuickBits + 1;
        while (length < 15 && v >= table.limits[length]) ++length;
        symbol = SymbolAt(table, v, length);
    }
    bits <<= length;
    avail -= length;
    bitPos += length;
    return symbol;
}

// Reads an n-bit number, 0 <= n <= 16.
inline uint32_t Take(uint64_t& bits, uint32_t& avail, uint32_t& bitPos, uint32_t n) {
    if (n == 0) return 0;
    uint32_t value = static_cast<uint32_t>(bits >> (64 - n));
    bits <<= n;
    avail -= n;
    bitPos += n;
    return value;
}

// The same bytes as CopyMatch, window position for window position.
inline uint32_t Copy(unsigned char* window, uint32_t writePos, uint32_t length, uint32_t distance) {
    uint32_t src = (writePos - distance) & kWindowMask;
    if (src == writePos) return (writePos + length) & kWindowMask;  // each byte onto itself
    if (writePos + length <= kWindowSize && src + length <= kWindowSize) {
        unsigned char* d = window + writePos;
        const unsigned char* s = window + src;
        // A chunk read from behind the destination must lie wholly behind it (distance of 8 or
        // more); a source ahead of the destination is never reached by the writes.
        if (src > writePos || writePos - src >= 8) {
            uint32_t end = writePos > src ? writePos : src;
            if (end + length + 8 <= kWindowSize) {
                // Whole chunks, the last one running up to 7 bytes past the match; the bytes
                // there are history that later matches may still read, so they are put back.
                uint64_t after;
                std::memcpy(&after, d + length, 8);
                for (uint32_t i = 0; i < length; i += 8) std::memcpy(d + i, s + i, 8);
                std::memcpy(d + length, &after, 8);
                return writePos + length;
            }
            uint32_t n = length;
            for (; n >= 8; n -= 8, d += 8, s += 8) std::memcpy(d, s, 8);
            for (; n > 0; --n) *d++ = *s++;
        } else if (writePos - src == 1) {
            std::memset(d, d[-1], length);
        } else {
            for (uint32_t i = 0; i < length; ++i) d[i] = s[i];
        }
        return (writePos + length) & kWindowMask;
    }
    for (uint32_t i = 0; i < length; ++i) {
        window[writePos] = window[(writePos - distance) & kWindowMask];
        writePos = (writePos + 1) & kWindowMask;
    }
    return writePos;
}

}  // namespace

void DecodeLoopFast() {
    UnpackState& st = unpackState;
    ExtractionState& ex = extractionState;
    unsigned char* const window = st.window;
    const unsigned char* const input = st.inputBuffer;
    // The state a pass touches lives in locals: the window is written through a byte pointer,
    // which would otherwise make the compiler reload every field after every byte.
    uint32_t bitPos = st.inputPos * 8 + st.bitOffset;
    uint32_t writePos = st.writePos;
    uint32_t flushedPos = st.flushedPos;
    // Bytes waiting for a flush, (writePos - flushedPos) mod 2^20, counted as they are written.
    uint32_t pending = 0;
    int32_t bytesLeft = ex.bytesLeft;
    uint32_t recent[4] = {st.recentDistances[0], st.recentDistances[1], st.recentDistances[2], st.recentDistances[3]};
    uint32_t recentCount = st.recentCount;
    uint32_t lastDistance = st.lastDistance;
    int32_t lastLength = st.lastLength;
    bool audioMode = st.audioMode;
    uint32_t channel = st.currentChannel;
    uint32_t channelCount = st.channelCount;
    int32_t channelDelta = st.channelDelta;
    // The highest bit position at which a pass may start without a refill or the end of the entry.
    uint32_t quietBits = 0;
    const DecodeTable* mainTable = &st.mainTable;
    const DecodeTable* distanceTable = &st.distanceTable;
    const DecodeTable* repeatLengthTable = &st.repeatLengthTable;

    auto store = [&] {
        st.inputPos = bitPos >> 3;
        st.bitOffset = bitPos & 7;
        st.writePos = writePos;
        st.flushedPos = flushedPos;
        ex.bytesLeft = bytesLeft;
        std::memcpy(st.recentDistances, recent, sizeof recent);
        st.recentCount = recentCount;
        st.lastDistance = lastDistance;
        st.lastLength = lastLength;
        st.currentChannel = channel;
        st.channelDelta = channelDelta;
    };
    // The next `avail` bits of input, left-aligned in `bits`; refilled from the buffer whenever a
    // pass might need more, and dropped whenever the shared operations may have moved the input.
    uint64_t bits = 0;
    uint32_t avail = 0;
    auto load = [&] {
        avail = 0;
        bitPos = st.inputPos * 8 + st.bitOffset;
        writePos = st.writePos;
        flushedPos = st.flushedPos;
        pending = (writePos - flushedPos) & kWindowMask;
        bytesLeft = ex.bytesLeft;
        audioMode = st.audioMode;
        channel = st.currentChannel;
        channelCount = st.channelCount;
        channelDelta = st.channelDelta;
        uint32_t endBits = st.inputEnd * 8;
        quietBits = endBits < (kPassRefillLimit + 1) * 8 - 1 ? endBits : (kPassRefillLimit + 1) * 8 - 1;
    };
    load();
    // Reloads happen at a bit position no more than one code beyond the start of a pass, so at
    // byte 8164 at most; the load reads up to 7 bytes beyond that, within the spare bytes.
    auto reload = [&] {
        bits = LoadBits(input + (bitPos >> 3)) << (bitPos & 7);
        avail = 64 - (bitPos & 7);
    };

    while (bytesLeft >= 0) {
        if (bitPos > quietBits) {
            if ((bitPos >> 3) > kPassRefillLimit) {
                store();
                RefillInput(false);
                load();
            }
            if (static_cast<uint64_t>(bitPos) > static_cast<uint64_t>(st.inputEnd) * 8) {
                st.inputOverrun = true;
                break;
            }
        }
        // Fewer than 270 bytes of room before the pending bytes fill the window (pending is never
        // 2^20 or more at the start of a pass: the flush before it left at most 2^20 - 270, and a
        // pass writes at most 260).
        if (pending > kWindowSize - kFlushRoom) {
            store();
            FlushWindow();
            load();
        }
        // After each byte, the passes below go straight on to the next one as long as the checks
        // above have nothing to do: the entry goes on, no refill or end of the packed bytes is
        // near, and the window has room.
        auto quiet = [&] { return bytesLeft >= 0 && bitPos <= quietBits && pending <= kWindowSize - kFlushRoom; };

        if (audioMode) {
            uint32_t s;
            for (;;) {
                if (avail < kMaxCodeLength) reload();
                s = Decode(st.audioTables[channel], bits, avail, bitPos);
                if (s == kTableSwitchAudio) break;
                AudioChannelState& v = st.audioChannels[channel];
                int32_t predicted = PredictAudioByte(v, channelDelta);
                window[writePos] = static_cast<unsigned char>(UpdateAudioChannel(v, channelDelta, predicted, s) & 0xFF);
                writePos = (writePos + 1) & kWindowMask;
                pending++;
                if (++channel >= channelCount) channel = 0;
                bytesLeft--;
                if (!quiet()) break;
            }
            if (s == kTableSwitchAudio) {
                store();
                ReadCodeTables();
                load();
            }
            continue;
        }

        uint32_t s;
        for (;;) {
            if (avail < kMaxCodeLength) reload();
            s = Decode(*mainTable, bits, avail, bitPos);
            if (s >= 256) break;
            window[writePos] = static_cast<unsigned char>(s);
            writePos = (writePos + 1) & kWindowMask;
            pending++;
            bytesLeft--;
            if (!quiet()) break;
        }
        if (s < 256) continue;
        // What a match may still read: 5 length bits, a distance code and 16 distance bits.
        if (avail < kMaxPassBits - kMaxCodeLength) reload();
        uint32_t length;
        uint32_t distance;
        if (s >= 270) {
            uint32_t k = s - 270;
            length = lengthBases[k] + 3 + Take(bits, avail, bitPos, lengthBits[k]);
            uint32_t d = Decode(*distanceTable, bits, avail, bitPos);
            distance = distanceBases[d] + 1 + Take(bits, avail, bitPos, distanceBits[d]);
            if (distance >= 0x2000) length++;
            if (distance >= 0x40000) length++;
            lastLength = static_cast<int32_t>(length);
            lastDistance = distance;
        } else if (s >= 261) {
            if (s == kTableSwitchLz) {
                store();
                ReadCodeTables();
                load();
                continue;
            }
            uint32_t k = s - 261;
            distance = shortBases[k] + 1 + Take(bits, avail, bitPos, shortBits[k]);
            length = 2;
            lastLength = 2;
            lastDistance = distance;
        } else if (s > kRepeatLastMatch) {
            distance = recent[(recentCount - (s - 256)) % 4];
            uint32_t c = Decode(*repeatLengthTable, bits, avail, bitPos);
            length = lengthBases[c] + 2 + Take(bits, avail, bitPos, lengthBits[c]);
            if (distance >= 257) length++;
            if (distance >= 0x2000) length++;
            if (distance >= 0x40000) length++;
            lastLength = static_cast<int32_t>(length);
            lastDistance = distance;
        } else {
            length = static_cast<uint32_t>(lastLength);
            distance = lastDistance;
        }
        recent[recentCount % 4] = distance;
        recentCount++;
        bytesLeft -= static_cast<int32_t>(length);
        pending += length;
        writePos = Copy(window, writePos, length, distance);
    }
    store();
}
