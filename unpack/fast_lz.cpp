// The fast decoding loop. Pass for pass it does what DecodeLoopReference does, with the same
// checks at the start of every pass (refill, end of the packed bytes, flush), so the bytes, the
// end of the entry and the state left behind are the same. What makes it faster:
// - Passes that follow one another without anything for the start-of-pass checks to do run in
//   a tight loop: the literals and the long and short matches of an LZ block in an LZ run
//   (below), and the bytes of an audio block in an audio run (unpack/fast_audio.cpp).
// - The LZ run looks a code up together with the extra bits it can settle (unpack/fast.h), and
//   reads its input through a 64-bit buffer loaded again at every code, without a test.
// - Matches that neither wrap the window nor reach before its start are copied in chunks of 16
//   or 8 bytes.
// Everything else (the other symbols, the passes near the end of the window) is decoded one
// pass at a time by the general pass.
#include <cstring>

#include "unpack/fast.h"

namespace {

// The next n bits (0 <= n <= 16) of the left-aligned `bits` as a number.
inline uint32_t ExtraBits(uint64_t bits, uint32_t n) { return static_cast<uint32_t>((bits >> 1) >> (63 - n)); }

// The extra bits that a lookup entry leaves to add: the last of the bits the symbol takes from
// the left-aligned `bits` (at least that many valid).
inline uint32_t ExtraLeft(uint32_t e, uint64_t bits) {
    uint32_t taken = e & 63;
    uint32_t extra = (e >> kLookupExtraShift) & 31;
    return static_cast<uint32_t>(bits >> (64 - taken)) & ((1u << extra) - 1);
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

// The room an LZ run keeps between its write position and the end of the window: a pass
// writes at most 260 bytes, and a chunked copy reaches up to 31 bytes beyond them.
constexpr uint32_t kRunRoom = 260 + 32;

// 16 bytes, kept in a register where there are vector registers.
using Chunk = uint8_t __attribute__((vector_size(16)));
inline Chunk LoadChunk(const unsigned char* p) {
    Chunk c;
    std::memcpy(&c, p, sizeof c);
    return c;
}
inline void StoreChunk(unsigned char* p, Chunk c) { std::memcpy(p, &c, sizeof c); }

// A match from `s` whose chunks, read and written, stay below the end of the window: `s` is
// `distance` (at most writePos) behind the destination, or ahead of it where the source wraps
// round (a distance of more than writePos). With a source 16 or more bytes behind, or any ahead,
// every 16-byte chunk reads only bytes already final, so the first 32 bytes are copied whatever
// the length (most matches are shorter) and the rest in a loop; the bytes copied past the match
// are history that later matches may still read, so they are put back.
inline void CopyChunks(unsigned char* d, const unsigned char* s, uint32_t length, uint32_t distance) {
    unsigned char* const end = d + length;
    if (distance >= 16) [[likely]] {
        Chunk after0 = LoadChunk(end);
        Chunk after1 = LoadChunk(end + 16);
        StoreChunk(d, LoadChunk(s));
        StoreChunk(d + 16, LoadChunk(s + 16));
        for (uint32_t i = 32; i < length; i += 16) StoreChunk(d + i, LoadChunk(s + i));
        StoreChunk(end, after0);
        StoreChunk(end + 16, after1);
    } else if (distance >= 8) {
        unsigned char after[8];
        std::memcpy(after, end, 8);
        do {
            std::memcpy(d, s, 8);
            d += 8;
            s += 8;
        } while (d < end);
        std::memcpy(end, after, 8);
    } else if (distance == 1) {
        std::memset(d, d[-1], length);
    } else {
        for (uint32_t i = 0; i < length; ++i) d[i] = s[i];
    }
}

// The LZ state that a run takes over and gives back.
struct LzCursor {
    uint32_t bitPos;
    uint32_t writePos;
    uint32_t flushedPos;
    uint32_t recent[4];
    uint32_t recentCount;
    uint32_t lastDistance;
    int32_t lastLength;
};

// LZ passes from the cursor on while every pass starts at a bit position of at most quietBits
// and a write position of at most writeEnd (no more than kWindowSize - kRunRoom), and its main
// symbol is not the table switch. Stops before that symbol, unconsumed.
void RunLzPasses(LzCursor& c, uint32_t quietBits, uint32_t writeEnd) {
    const UnpackState& st = unpackState;
    const unsigned char* const input = st.inputBuffer;
    unsigned char* const window = st.window;
    const uint32_t* const mainLookup = st.mainLookup;
    const uint32_t* const distanceLookup = st.distanceLookup;
    uint32_t pos = c.bitPos;
    uint32_t writePos = c.writePos;
    uint32_t recentCount = c.recentCount;
    uint32_t lastDistance = c.lastDistance;
    int32_t lastLength = c.lastLength;
    // The input word loaded last and the bit position of its first bit. Every step of a pass
    // (a main code, a distance or length code) loads the word at its start and reads at most 31
    // bits past it, so at the start of a pass the word holds at least 57 - 31 = 26 valid bits.
    uint64_t word = LoadBits(input + (pos >> 3));
    uint32_t wordBase = pos & ~7u;
    auto reload = [&] {
        word = LoadBits(input + (pos >> 3));
        wordBase = pos & ~7u;
        return word << (pos - wordBase);  // at least 57 valid bits
    };
    // At least kMainLookupBits valid bits at the start of every pass.
    uint64_t bits = word << (pos - wordBase);
    // The window beyond writePos holds history (see PrepareMatchSource); a run never wraps, so
    // only a clearing of the window changes it.
    bool history = st.windowFilled || writePos < c.flushedPos;
    while (pos <= quietBits && writePos <= writeEnd) {
        uint32_t e = mainLookup[bits >> (64 - kMainLookupBits)];
        // A literal goes on from the word loaded a step before, which no step waits for: at
        // least 26 - 12 = 14 valid bits after it.
        uint64_t behind = word << (pos - wordBase);
        // Loaded at every code, whatever it turns out to be: at least 57 bits from the code on.
        uint64_t ahead = reload();
        uint32_t taken = e & 63;
        if (e & kLookupLiteral) {
            window[writePos++] = static_cast<unsigned char>(e >> kLookupValueShift);
            pos += taken;
            bits = behind << taken;
            continue;
        }
        if (e == 0) break;
        // A settled code is at most kMainLookupBits long: with its 5 extra bits at most, the
        // symbol lies within `ahead`.
        uint32_t value = ((e & ~(kLookupShortMatch | kLookupRecentMatch)) >> kLookupValueShift) + ExtraLeft(e, ahead);
        pos += taken;
        bits = ahead << taken;
        uint32_t length;
        uint32_t distance;
        if (!(e & (kLookupShortMatch | kLookupRecentMatch))) {
            // At least 57 - 17 = 40 valid bits: enough for a distance code and 16 bits.
            uint32_t d = distanceLookup[bits >> (64 - kDistanceLookupBits)];
            ahead = reload();
            if (d == 0) [[unlikely]] {
                Code code = Lookup(st.distanceTable, bits);
                d = (code.length + distanceBits[code.symbol]) |
                    static_cast<uint32_t>(distanceBits[code.symbol]) << kLookupExtraShift |
                    (distanceBases[code.symbol] + 1) << kLookupValueShift;
            }
            distance = (d >> kLookupValueShift) + ExtraLeft(d, bits);
            taken = d & 63;
            pos += taken;
            // At least 57 - 31 = 26 valid bits.
            bits = ahead << taken;
            // FarMatchBonus without a branch: which side of 0x2000 a distance falls is close to
            // random. A distance is at most 2^20, so the differences below wrap exactly when it
            // passes the bounds.
            length = value + ((0x1FFFu - distance) >> 31) + ((0x3FFFFu - distance) >> 31);
        } else if (e & kLookupShortMatch) {
            distance = value;
            length = 2;
        } else if (value != 0) {
            // At least 57 - 12 = 45 valid bits: enough for a length code and 5 bits.
            distance = c.recent[(recentCount - value) % 4];
            Code code = Lookup(st.repeatLengthTable, bits);
            ahead = reload();
            uint32_t extra = lengthBits[code.symbol];
            length = lengthBases[code.symbol] + 2 + ExtraBits(bits << code.length, extra);
            length += RecentMatchBonus(distance);
            taken = code.length + extra;
            pos += taken;
            bits = ahead << taken;
        } else {
            length = static_cast<uint32_t>(lastLength);
            distance = lastDistance;
        }
        lastLength = static_cast<int32_t>(length);
        lastDistance = distance;
        c.recent[recentCount % 4] = distance;
        recentCount++;
        // A source that wraps round is chunked like one behind where the bytes there are history
        // (not the reset's zeros, still unwritten) and its chunks stay within the window; which
        // side of writePos a source falls is close to random, so both take one branch. A distance
        // of 0 (one never set) or 2^20 copies each byte onto itself, chunked or not; before the
        // window holds history, Copy does it after the zeros are written.
        unsigned char* d = window + writePos;
        const unsigned char* s = d - distance + (distance > writePos ? kWindowSize : 0);
        bool chunked = history ? distance - writePos - 1 >= kRunRoom : distance - 1 < writePos;
        if (chunked) [[likely]] {
            CopyChunks(d, s, length, distance);
        } else {
            PrepareMatchSource(writePos, c.flushedPos, distance);
            Copy(window, writePos, length, distance);
            history = st.windowFilled || writePos < c.flushedPos;
        }
        writePos += length;
    }
    c.bitPos = pos;
    c.writePos = writePos;
    c.recentCount = recentCount;
    c.lastDistance = lastDistance;
    c.lastLength = lastLength;
}

// Decodes one symbol from the left-aligned bits; consumes its code.
inline uint32_t Decode(const DecodeTable& table, uint64_t& bits, uint32_t& bitPos) {
    Code code = Lookup(table, bits);
    bits <<= code.length;
    bitPos += code.length;
    return code.symbol;
}

// Reads an n-bit number, 0 <= n <= 16.
inline uint32_t Take(uint64_t& bits, uint32_t& bitPos, uint32_t n) {
    uint32_t value = ExtraBits(bits, n);
    bits <<= n;
    bitPos += n;
    return value;
}

}  // namespace

void DecodeLoopFast() {
    UnpackState& st = unpackState;
    UnpackIo& io = *st.io;
    unsigned char* const window = st.window;
    const unsigned char* const input = st.inputBuffer;
    // The state a pass touches lives in locals: the window is written through a byte pointer,
    // which would otherwise make the compiler reload every field after every byte.
    LzCursor lz{};
    uint32_t& bitPos = lz.bitPos;
    uint32_t& writePos = lz.writePos;
    uint32_t& flushedPos = lz.flushedPos;
    uint32_t* const recent = lz.recent;
    uint32_t& recentCount = lz.recentCount;
    uint32_t& lastDistance = lz.lastDistance;
    int32_t& lastLength = lz.lastLength;
    std::memcpy(recent, st.recentDistances, sizeof lz.recent);
    recentCount = st.recentCount;
    lastDistance = st.lastDistance;
    lastLength = st.lastLength;
    // Bytes waiting for a flush, (writePos - flushedPos) mod 2^20, counted as they are written.
    uint32_t pending = 0;
    int32_t bytesLeft = 0;
    bool audioMode = false;
    uint32_t channel = 0;
    uint32_t channelCount = 0;
    int32_t channelDelta = 0;
    // The highest bit position at which a pass may start without a refill or the end of the entry.
    uint32_t quietBits = 0;

    auto store = [&] {
        SetInputBitPosition(st, bitPos);
        st.writePos = writePos;
        st.flushedPos = flushedPos;
        io.bytesLeft = bytesLeft;
        std::memcpy(st.recentDistances, recent, sizeof lz.recent);
        st.recentCount = recentCount;
        st.lastDistance = lastDistance;
        st.lastLength = lastLength;
        st.currentChannel = channel;
        st.channelDelta = channelDelta;
    };
    // After the shared operations, which may move the input, the window and the mode.
    auto load = [&] {
        bitPos = InputBitPosition(st);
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
        // The passes below go straight on from one to the next as long as the checks above have
        // nothing to do: the entry goes on, no refill or end of the packed bytes is near, and the
        // window has room.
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
            if (switched) {
                store();
                ReadCodeTables();
                load();
            }
            continue;
        }

        if (quiet() && writePos <= kWindowSize - kRunRoom) {
            // The run stops where the next pass would find the entry at its end or the window
            // without room, and before the end of the window; it never wraps.
            uint32_t start = writePos;
            uint32_t writeEnd = kWindowSize - kRunRoom;
            uint32_t room = kWindowSize - kFlushRoom - pending;
            if (writeEnd - start > room) writeEnd = start + room;
            if (writeEnd - start > static_cast<uint32_t>(bytesLeft))
                writeEnd = start + static_cast<uint32_t>(bytesLeft);
            RunLzPasses(lz, quietBits, writeEnd);
            uint32_t written = writePos - start;
            pending += written;
            bytesLeft -= static_cast<int32_t>(written);
            if (!quiet()) continue;
        }

        // One pass of any kind, with at least 57 valid bits for the most it reads (51).
        uint64_t bits = BitsAt(input, bitPos);
        uint32_t s = Decode(st.mainTable, bits, bitPos);
        if (s < 256) {
            window[writePos] = static_cast<unsigned char>(s);
            writePos = (writePos + 1) & kWindowMask;
            pending++;
            bytesLeft--;
            continue;
        }
        uint32_t length;
        uint32_t distance;
        if (s >= 270) {
            uint32_t k = s - 270;
            length = lengthBases[k] + 3 + Take(bits, bitPos, lengthBits[k]);
            uint32_t d = Decode(st.distanceTable, bits, bitPos);
            distance = distanceBases[d] + 1 + Take(bits, bitPos, distanceBits[d]);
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
            distance = shortBases[k] + 1 + Take(bits, bitPos, shortBits[k]);
            length = 2;
            lastLength = 2;
            lastDistance = distance;
        } else if (s > kRepeatLastMatch) {
            distance = recent[(recentCount - (s - 256)) % 4];
            uint32_t c = Decode(st.repeatLengthTable, bits, bitPos);
            length = lengthBases[c] + 2 + Take(bits, bitPos, lengthBits[c]);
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
