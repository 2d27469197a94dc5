// LZ decoding into the 1 MiB circular window, flushes into the output, and the state that
// carries over between the entries of one extraction.
//
// A damaged stream ends as soon as a pass is about to start after a bit beyond the packed bytes
// of the entry has been consumed (`inputEnd` tracks where those bytes end in the buffer). A
// stream that was packed whole never gets there: its last symbol ends at or before its last
// byte. Every symbol consumes at least one bit, so this also ends loops of symbols that produce
// nothing. The entry is then marked overrun and the extraction fails.
#include <climits>
#include <cstring>

#include "unpack/internal.h"
#include "unpack/unpack.h"

UnpackState unpackState;

namespace {
DecoderPath decoderPath = DecoderPath::Fast;
}

void SetDecoderPath(DecoderPath path) { decoderPath = path; }

DecoderPath GetDecoderPath() { return decoderPath; }

void ClearUnpackState() { std::memset(&unpackState, 0, sizeof unpackState); }

void ResetUnpacker() {
    UnpackState& st = unpackState;
    st.currentChannel = 0;
    st.channelDelta = 0;
    std::memset(st.audioChannels, 0, sizeof st.audioChannels);
    std::memset(st.recentDistances, 0, sizeof st.recentDistances);
    std::memset(st.storedLengths, 0, sizeof st.storedLengths);
    st.recentCount = 0;
    st.lastDistance = 0;
    st.lastLength = 0;
    st.writePos = 0;
    st.flushedPos = 0;
    // The window's zeros are written only if a match reaches back to them (ClearUnwrittenWindow):
    // most entries never read a byte they did not write.
    st.windowFilled = false;
}

void ClearUnwrittenWindow(uint32_t writePos) {
    UnpackState& st = unpackState;
    std::memset(st.window + writePos, 0, kWindowSize - writePos);
    st.windowFilled = true;
}

void CopyMatch(uint32_t length, uint32_t distance) {
    UnpackState& st = unpackState;
    PrepareMatchSource(st.writePos, st.flushedPos, distance);
    unsigned char* window = st.window;
    uint32_t pos = st.writePos;
    for (uint32_t i = 0; i < length; ++i) {
        window[pos] = window[(pos - distance) & kWindowMask];
        pos = (pos + 1) & kWindowMask;
    }
    st.writePos = pos;
}

namespace {

void WriteOutput(UnpackIo& io, const unsigned char* data, uint32_t count) {
    if (count == 0) return;
    if (io.output != nullptr) {
        std::memcpy(io.output + io.outputCount, data, count);
    } else {
        io.writeOutput(io.sink, data, count);
    }
    io.outputCount += count;
}

}  // namespace

void FlushWindow() {
    UnpackState& st = unpackState;
    UnpackIo& io = *st.io;
    if (io.output == nullptr && io.writeOutput == nullptr) {
        if (st.writePos < st.flushedPos) st.windowFilled = true;
        st.flushedPos = st.writePos;
        return;
    }
    uint32_t pending = (st.writePos - st.flushedPos) & kWindowMask;
    if (st.writePos < st.flushedPos) st.windowFilled = true;  // the pending bytes wrapped round
    if (static_cast<uint64_t>(io.outputCount) + pending > io.outputSize) {
        io.bytesLeft = -1;
    } else if (pending != 0) {
        if (st.writePos < st.flushedPos) {
            WriteOutput(io, st.window + st.flushedPos, kWindowSize - st.flushedPos);
            WriteOutput(io, st.window, st.writePos);
        } else {
            WriteOutput(io, st.window + st.flushedPos, pending);
        }
    }
    st.flushedPos = st.writePos;
}

void DecodeLoopReference() {
    UnpackState& st = unpackState;
    UnpackIo& io = *st.io;
    while (io.bytesLeft >= 0) {
        if (st.inputPos > kPassRefillLimit) RefillInput(false);
        if (InputOverrun()) {
            st.inputOverrun = true;
            return;
        }
        if (st.flushedPos != st.writePos && ((st.flushedPos - st.writePos) & kWindowMask) < kFlushRoom) {
            FlushWindow();
        }
        if (st.audioMode) {
            uint32_t s = DecodeSymbol(st.audioTables[st.currentChannel]);
            if (s == kTableSwitchAudio) {
                ReadCodeTables();
                continue;
            }
            st.window[st.writePos] = static_cast<unsigned char>(DecodeAudioByte(s) & 0xFF);
            st.writePos = (st.writePos + 1) & kWindowMask;
            if (++st.currentChannel >= st.channelCount) st.currentChannel = 0;
            io.bytesLeft--;
            continue;
        }

        uint32_t s = DecodeSymbol(st.mainTable);
        if (s < 256) {
            st.window[st.writePos] = static_cast<unsigned char>(s);
            st.writePos = (st.writePos + 1) & kWindowMask;
            io.bytesLeft--;
        } else if (s == kTableSwitchLz) {
            ReadCodeTables();
        } else if (s == kRepeatLastMatch) {
            PushDistance(st.lastDistance);
            io.bytesLeft -= st.lastLength;
            CopyMatch(static_cast<uint32_t>(st.lastLength), st.lastDistance);
        } else if (s < 261) {
            uint32_t distance = st.recentDistances[(st.recentCount - (s - 256)) % 4];
            uint32_t c = DecodeSymbol(st.repeatLengthTable);
            uint32_t length = lengthBases[c] + 2;
            if (lengthBits[c] != 0) length += ReadBits(lengthBits[c]);
            length += RecentMatchBonus(distance);
            st.lastLength = static_cast<int32_t>(length);
            PushDistance(distance);
            st.lastDistance = distance;
            io.bytesLeft -= static_cast<int32_t>(length);
            CopyMatch(length, distance);
        } else if (s < 269) {
            uint32_t k = s - 261;
            uint32_t distance = shortBases[k] + 1 + ReadBits(shortBits[k]);
            st.lastDistance = distance;
            st.lastLength = 2;
            PushDistance(distance);
            io.bytesLeft -= 2;
            CopyMatch(2, distance);
        } else {
            uint32_t k = s - 270;
            uint32_t length = lengthBases[k] + 3;
            if (lengthBits[k] != 0) length += ReadBits(lengthBits[k]);
            uint32_t d = DecodeSymbol(st.distanceTable);
            uint32_t distance = distanceBases[d] + 1;
            if (distanceBits[d] != 0) distance += ReadBits(distanceBits[d]);
            length += FarMatchBonus(distance);
            st.lastLength = static_cast<int32_t>(length);
            PushDistance(distance);
            st.lastDistance = distance;
            io.bytesLeft -= static_cast<int32_t>(length);
            CopyMatch(length, distance);
        }
    }
}

void Unpack(UnpackIo& io) {
    UnpackState& st = unpackState;
    st.io = &io;
    st.window = io.window;
    st.inputPos = 0;
    st.bitOffset = 0;
    st.inputOverrun = false;
    if (!io.solid) ResetUnpacker();
    RefillInput(true);
    if (!io.solid) ReadCodeTables();
    // An entry size of 2^31 or more reads as a negative count: no pass runs (and the count is not
    // taken below its lowest value).
    if (io.bytesLeft != INT32_MIN) io.bytesLeft--;
    if (decoderPath == DecoderPath::Fast) {
        DecodeLoopFast();
    } else {
        DecodeLoopReference();
    }
    if (!st.inputOverrun) ReadTrailingTables();
    FlushWindow();
    io.streamEnded = st.inputOverrun;
    st.io = nullptr;
}
