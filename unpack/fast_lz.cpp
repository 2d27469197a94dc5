// The fast decoding loop. Pass for pass it does what DecodeLoopReference does, with the same
// checks at the start of every pass (refill, end of the packed bytes, flush), so the bytes, the
// end of the entry and the state left behind are the same. What makes it faster, beside the bit
// reading of unpack/fast.h:
// - Passes that follow one another without anything for the start-of-pass checks to do run in
//   a tight loop: literals of an LZ block here, and the bytes of an audio block in an audio run
//   (unpack/fast_audio.cpp).
// - The rest of a match reads from a 64-bit buffer reloaded when it holds fewer than 36 bits.
// - Bulk copies of matches that do not wrap the window, 8 bytes at a time whenever no chunk
//   can read a byte that the same chunk writes.
#include <cstring>

#include "unpack/fast.h"

namespace {

// The most bits one pass reads: a 15-bit symbol, 5 length bits, a 15-bit distance symbol and
// 16 distance bits.
constexpr uint32_t kMaxPassBits = 51;

// Decodes one symbol from the left-aligned bits; consumes its code.
inline uint32_t Decode(const DecodeTable& table, uint64_t& bits, uint32_t& avail, uint32_t& bitPos) {
    Code code = Lookup(table, bits);
    bits <<= code.length;
    avail -= code.length;
    bitPos += code.length;
    return code.symbol;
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
    UnpackIo& io = *st.io;
    unsigned char* const window = st.window;
    const unsigned char* const input = st.inputBuffer;
    // The state a pass touches lives in locals: the window is written through a byte pointer,
    // which would otherwise make the compiler reload every field after every byte.
    uint32_t bitPos = st.inputPos * 8 + st.bitOffset;
    uint32_t writePos = st.writePos;
    uint32_t flushedPos = st.flushedPos;
    // Bytes waiting for a flush, (writePos - flushedPos) mod 2^20, counted as they are written.
    uint32_t pending = 0;
    int32_t bytesLeft = io.bytesLeft;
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
        io.bytesLeft = bytesLeft;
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
        bytesLeft = io.bytesLeft;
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
            AudioCursor cur{bitPos, writePos, pending, bytesLeft, channel, channelDelta};
            bool switched = RunAudioPasses(channelCount, cur, quietBits);
            bitPos = cur.bitPos;
            writePos = cur.writePos;
            pending = cur.pending;
            bytesLeft = cur.bytesLeft;
            channel = cur.channel;
            channelDelta = cur.channelDelta;
            avail = 0;
            if (switched) {
                store();
                ReadCodeTables();
                load();
            }
            continue;
        }

        uint32_t s;
        StreamBits in;
        in.start(input, bitPos);
        for (;;) {
            Code code = Lookup(*mainTable, in.bits);
            avail = in.consume(input, bitPos, code.length);
            s = code.symbol;
            if (s >= 256) break;
            window[writePos] = static_cast<unsigned char>(s);
            writePos = (writePos + 1) & kWindowMask;
            pending++;
            bytesLeft--;
            if (!quiet()) break;
        }
        if (s < 256) continue;
        bits = in.bits;
        // What a match may still read: 5 length bits, a distance code and 16 distance bits.
        if (avail < kMaxPassBits - kMaxCodeLength) reload();
        uint32_t length;
        uint32_t distance;
        if (s >= 270) {
            uint32_t k = s - 270;
            length = lengthBases[k] + 3 + Take(bits, avail, bitPos, lengthBits[k]);
            uint32_t d = Decode(*distanceTable, bits, avail, bitPos);
            distance = distanceBases[d] + 1 + Take(bits, avail, bitPos, distanceBits[d]);
            length += FarMatchBonus(distance);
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
            length += RecentMatchBonus(distance);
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
        PrepareMatchSource(writePos, flushedPos, distance);
        writePos = Copy(window, writePos, length, distance);
    }
    store();
}
