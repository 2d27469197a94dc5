// The fast audio run: the bytes of a multimedia block, pass after pass, with the channels' state
// in locals and the error sums formed from records. Byte for byte it is PredictAudioByte and
// UpdateAudioChannel (unpack/audio.h), as DecodeAudioByte runs them.
#include <cstring>

#include "unpack/fast.h"

namespace {

// The audio passes record, for each byte of a channel, its residual symbol (whose error e the
// sums measure), channelDelta and its delta, by slot (the channel's byte count mod 32), and form
// the error sums from the records when the channel adapts or when the run hands the state back,
// eight slots per vector step. Sums are only added, so the order changes nothing. The
// predictor's four deltas are differences of the channel's last five deltas:
//   d0 = D1, d1 = D1 - D2, d2 = D2 - D3, d3 = D3 - D4 (and the d3 left behind is D4 - D5),
// where Dk is the delta k bytes back; so the deltas kept per slot are the whole state, and the
// weighted sum of d0..d3 is one of D1..D4 with combined weights. |e -/+ d| is at most 1024 + 255,
// so the four slots of a lane fit 16 bits, and all 32 once pairs of lanes are added in 32 bits.
using Lanes16 = int16_t __attribute__((vector_size(16)));
// The helpers below pass vectors by value; they never leave this file, so how a target without
// a vector unit would pass them between files does not matter.
#pragma GCC diagnostic ignored "-Wpsabi"
using SumLanes16 = uint16_t __attribute__((vector_size(16)));

struct FastAudioChannel {
    AudioChannelState v;   // weights, sums of the bytes before the records, byte count, last value
    int32_t combined[4];   // weights of D1..D4: w0 + w1, w2 - w1, w3 - w2, -w3
    uint32_t first;        // first slot recorded in this round of 32
    uint8_t residual[32];  // the symbols; the error of each is AudioError of it
    int16_t channelDelta[32];
    // delta[j + 5] is the delta of slot j; delta[j]..delta[j + 4] are D5..D1 for slot j.
    int16_t delta[37];
};

inline void CombineWeights(FastAudioChannel& f) {
    const int32_t* w = f.v.weights;
    f.combined[0] = w[0] + w[1];
    f.combined[1] = w[2] - w[1];
    f.combined[2] = w[3] - w[2];
    f.combined[3] = -w[3];
}

inline Lanes16 Load16(const int16_t* p) {
    Lanes16 v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

using SumLanes32 = uint32_t __attribute__((vector_size(16)));
using Bytes8 = int8_t __attribute__((vector_size(8)));

// AudioError of eight recorded symbols.
inline Lanes16 Errors(const uint8_t* p) {
    Bytes8 b;
    std::memcpy(&b, p, sizeof b);
    return __builtin_convertvector(b, Lanes16) * 8;
}

// Pairs of 16-bit lanes added into 32-bit lanes.
inline SumLanes32 Widen(SumLanes16 u) {
    SumLanes32 x = reinterpret_cast<SumLanes32>(u);
    return (x & 0xFFFFu) + (x >> 16);
}

// The lane sums of a, b, c and d, in that order.
inline SumLanes32 LaneSums(SumLanes16 a, SumLanes16 b, SumLanes16 c, SumLanes16 d) {
    SumLanes32 wa = Widen(a), wb = Widen(b), wc = Widen(c), wd = Widen(d);
    SumLanes32 ab = __builtin_shufflevector(wa, wb, 0, 4, 1, 5) + __builtin_shufflevector(wa, wb, 2, 6, 3, 7);
    SumLanes32 cd = __builtin_shufflevector(wc, wd, 0, 4, 1, 5) + __builtin_shufflevector(wc, wd, 2, 6, 3, 7);
    return __builtin_shufflevector(ab, cd, 0, 1, 4, 5) + __builtin_shufflevector(ab, cd, 2, 3, 6, 7);
}

// |e - x| and |e + x| lane by lane, added to minus and plus.
inline void AddPair(SumLanes16& minus, SumLanes16& plus, Lanes16 e, Lanes16 x, SumLanes16 keep) {
    Lanes16 u = e - x;
    Lanes16 v = e + x;
    Lanes16 nu = -u;
    Lanes16 nv = -v;
    minus += reinterpret_cast<SumLanes16>(u > nu ? u : nu) & keep;
    plus += reinterpret_cast<SumLanes16>(v > nv ? v : nv) & keep;
}

// Adds the records of slots first..last - 1 to the channel's sums; Partial when they are not all 32.
template <bool Partial>
inline void FoldErrorRange(FastAudioChannel& f, uint32_t first, uint32_t last) {
    static constexpr Lanes16 kLane = {0, 1, 2, 3, 4, 5, 6, 7};
    // s0 = sum of |e|; s1 + 2k and s2 + 2k the pair for dk; s9, s10 the pair for channelDelta.
    SumLanes16 s0 = {}, s1 = {}, s2 = {}, s3 = {}, s4 = {}, s5 = {}, s6 = {}, s7 = {}, s8 = {}, s9 = {};
    SumLanes16 s10 = {};
    for (uint32_t i = 0; i < 32; i += 8) {
        if (Partial && (i + 8 <= first || i >= last)) continue;
        SumLanes16 keep = ~SumLanes16{};
        if (Partial) {
            Lanes16 slot = kLane + static_cast<int16_t>(i);
            keep = reinterpret_cast<SumLanes16>((slot >= static_cast<int16_t>(first)) &
                                                (slot < static_cast<int16_t>(last)));
        }
        Lanes16 e = Errors(f.residual + i);
        Lanes16 ne = -e;
        s0 += reinterpret_cast<SumLanes16>(e > ne ? e : ne) & keep;
        Lanes16 h1 = Load16(f.delta + i + 4);
        Lanes16 h2 = Load16(f.delta + i + 3);
        AddPair(s1, s2, e, h1, keep);
        AddPair(s3, s4, e, h1 - h2, keep);
        Lanes16 h3 = Load16(f.delta + i + 2);
        AddPair(s5, s6, e, h2 - h3, keep);
        AddPair(s7, s8, e, h3 - Load16(f.delta + i + 1), keep);
        AddPair(s9, s10, e, Load16(f.channelDelta + i), keep);
    }
    SumLanes32 t0 = LaneSums(s0, s1, s2, s3);
    SumLanes32 t1 = LaneSums(s4, s5, s6, s7);
    SumLanes32 t2 = LaneSums(s8, s9, s10, SumLanes16{});
    uint32_t* out = f.v.errorSums;
    for (uint32_t k = 0; k < 4; ++k) {
        out[k] += t0[k];
        out[4 + k] += t1[k];
        if (k < 3) out[8 + k] += t2[k];
    }
}

inline void FoldErrors(FastAudioChannel& f, uint32_t first, uint32_t last) {
    if (first == 0 && last == 32) {
        FoldErrorRange<false>(f, first, last);
    } else {
        FoldErrorRange<true>(f, first, last);
    }
}

// Takes a channel's state into the working form: the records start at the slot of its next byte.
inline void OpenAudioChannel(FastAudioChannel& f, const AudioChannelState& v) {
    std::memset(&f, 0, sizeof f);
    f.v = v;
    CombineWeights(f);
    uint32_t j = v.byteCount % 32;
    f.first = j;
    int32_t d1 = v.previousDelta;
    int32_t d2 = v.deltas[0];
    int32_t d3 = d2 - v.deltas[1];
    int32_t d4 = d3 - v.deltas[2];
    int32_t d5 = d4 - v.deltas[3];
    int16_t history[5] = {static_cast<int16_t>(d5), static_cast<int16_t>(d4), static_cast<int16_t>(d3),
                          static_cast<int16_t>(d2), static_cast<int16_t>(d1)};
    std::memcpy(f.delta + j, history, sizeof history);
}

// Adds what is recorded to the sums and gives back the state in its usual form.
inline void CloseAudioChannel(FastAudioChannel& f, AudioChannelState& v) {
    uint32_t j = f.v.byteCount % 32;
    if (j > f.first) FoldErrors(f, f.first, j);
    const int16_t* h = f.delta + j;
    f.v.previousDelta = h[4];
    f.v.deltas[0] = h[3];
    f.v.deltas[1] = h[3] - h[2];
    f.v.deltas[2] = h[2] - h[1];
    f.v.deltas[3] = h[1] - h[0];
    v = f.v;
}

// GCC's straight-line vectorizer merges scalar steps of a pass into vector ones that cost more
// than they save here: the audio runs measure about 4 % slower with it.
#if defined(__GNUC__) && !defined(__clang__)
#define AUDIO_RUN_NO_SLP __attribute__((optimize("no-tree-slp-vectorize")))
#else
#define AUDIO_RUN_NO_SLP
#endif

// Audio passes of a block of N channels, from the current channel on, for as long as the checks
// at the start of a pass have nothing to do. Returns true when it stopped on the table switch
// symbol (consumed), false when a check is due. The channels' state lives in locals for the run.
// The checks are made once for as many passes as the entry, the flush room and the end of the
// window allow, and the bit position once for as many whole rounds of the channels (from
// channel 0) as cannot reach a refill; a run ends at the end of the window, and the loop around
// starts the next one at its start.
// The predictor is the one of PredictAudioByte and UpdateAudioChannel over the recorded deltas.
template <uint32_t N>
__attribute__((noinline)) AUDIO_RUN_NO_SLP bool AudioRun(AudioCursor& cur, uint32_t quietBits) {
    UnpackState& st = unpackState;
    const unsigned char* const input = st.inputBuffer;
    const DecodeTable* const tables = st.audioTables;
    uint32_t channel = cur.channel;
    int32_t channelDelta = cur.channelDelta;
    FastAudioChannel lane[N];
    for (uint32_t c = 0; c < N; ++c) OpenAudioChannel(lane[c], st.audioChannels[c]);
    uint32_t passes = static_cast<uint32_t>(cur.bytesLeft) + 1;
    if (passes > kWindowSize - kFlushRoom - cur.pending + 1) passes = kWindowSize - kFlushRoom - cur.pending + 1;
    if (passes > kWindowSize - cur.writePos) passes = kWindowSize - cur.writePos;
    unsigned char* const start = st.window + cur.writePos;
    unsigned char* out = start;
    unsigned char* const end = start + passes;

    uint32_t bitPos = cur.bitPos;
    StreamBits in;
    in.start(input, bitPos);

    // Reads the code of channel c; false on the table switch symbol.
    auto readSymbol = [&](uint32_t c, uint32_t & s) __attribute__((always_inline)) {
        Code code = Lookup(tables[c], in.bits);
        in.consume(input, bitPos, code.length);
        s = code.symbol;
        return s != kTableSwitchAudio;
    };
    // The byte of channel c from residual symbol s, recorded in slot j (the channel's byte count
    // mod 32 before it; the caller counts the byte).
    auto decodeByte = [&](uint32_t c, uint32_t s, uint32_t j) __attribute__((always_inline)) {
        FastAudioChannel& f = lane[c];
        const int16_t* h = f.delta + j;
        // The older deltas first: the last value and delta of the channel, and the last delta of
        // all, come from the bytes just before, so they join the sum last.
        int32_t older = f.combined[1] * h[3] + f.combined[2] * h[2] + f.combined[3] * h[1];
        int32_t recent = 8 * f.v.previousByte + f.combined[0] * h[4];
        int32_t p = older + recent + f.v.weights[4] * channelDelta;
        int32_t q = p >> 3;
        int32_t value = (q & 0xFF) - static_cast<int32_t>(s);
        // The delta needs only the low 8 bits of q - s - the last value, so it does not wait for
        // the value itself: it is the one step that the next byte's prediction waits on.
        int32_t delta = AudioSigned8(q - (static_cast<int32_t>(s) + f.v.previousByte));
        f.residual[j] = static_cast<uint8_t>(s);
        f.channelDelta[j] = static_cast<int16_t>(channelDelta);
        f.delta[j + 5] = static_cast<int16_t>(delta);
        f.v.previousByte = value;
        channelDelta = delta;
        *out++ = static_cast<unsigned char>(value & 0xFF);
    };
    // After slot 31 of a channel: the adaptation, and the start of the next round of records.
    auto endRound = [&](FastAudioChannel& f) {
        FoldErrors(f, f.first, 32);
        f.first = 0;
        AdaptAudioWeights(f.v);
        CombineWeights(f);
        std::memmove(f.delta, f.delta + 32, 5 * sizeof f.delta[0]);
    };
    auto pass = [&](uint32_t c) __attribute__((always_inline)) {
        uint32_t s;
        if (!readSymbol(c, s)) return false;
        FastAudioChannel& f = lane[c];
        uint32_t j = f.v.byteCount % 32;
        f.v.byteCount++;
        decodeByte(c, s, j);
        if (j == 31) endRound(f);
        return true;
    };

    bool switched = false;
    for (;;) {
        // Rounds of all channels from channel 0 while their byte counts agree mod 32: as many as
        // the output room, the bit position (a round reads at most kMaxCodeLength x N bits) and
        // the next adaptation allow, counted without a check per pass.
        uint32_t rounds = 0;
        uint32_t j = lane[0].v.byteCount % 32;
        if (channel == 0 && bitPos + kMaxCodeLength * (N - 1) <= quietBits) {
            rounds = (quietBits - bitPos - kMaxCodeLength * (N - 1)) / (kMaxCodeLength * N) + 1;
            uint32_t room = static_cast<uint32_t>(end - out) / N;
            if (rounds > room) rounds = room;
            if (rounds > 32 - j) rounds = 32 - j;
            for (uint32_t c = 1; c < N; ++c) {
                if (lane[c].v.byteCount % 32 != j) rounds = 0;
            }
        }
        if (rounds > 0) {
            uint32_t done = 0;
            uint32_t stop = N;
            for (; done < rounds; ++done) {
                uint32_t c = 0;
                uint32_t s;
#pragma GCC unroll 4
                for (; c < N; ++c) {
                    if (!readSymbol(c, s)) break;
                    decodeByte(c, s, j + done);
                }
                if (c < N) {
                    stop = c;
                    break;
                }
            }
            for (uint32_t c = 0; c < N; ++c) {
                // A round cut short by the table switch has written the channels before it.
                uint32_t written = done + (stop < N && c < stop ? 1 : 0);
                lane[c].v.byteCount += written;
                if (written > 0 && j + written == 32) endRound(lane[c]);
            }
            if (stop < N) {
                channel = stop;
                switched = true;
                break;
            }
        } else {
            // Constant channel numbers let the compiler keep each channel's state apart.
            bool done;
            switch (channel) {
                case 0: done = pass(0); break;
                case 1: done = pass(N > 1 ? 1 : 0); break;
                case 2: done = pass(N > 2 ? 2 : 0); break;
                default: done = pass(N > 3 ? 3 : 0); break;
            }
            if (!done) {
                switched = true;
                break;
            }
            if (++channel >= N) channel = 0;
        }
        if (out == end || bitPos > quietBits) break;
    }

    for (uint32_t c = 0; c < N; ++c) CloseAudioChannel(lane[c], st.audioChannels[c]);
    uint32_t written = static_cast<uint32_t>(out - start);
    cur = {bitPos,
           (cur.writePos + written) & kWindowMask,
           cur.pending + written,
           cur.bytesLeft - static_cast<int32_t>(written),
           channel,
           channelDelta};
    return switched;
}
}  // namespace

bool RunAudioPasses(uint32_t channelCount, AudioCursor& cur, uint32_t quietBits) {
    switch (channelCount) {
        case 1: return AudioRun<1>(cur, quietBits);
        case 2: return AudioRun<2>(cur, quietBits);
        case 3: return AudioRun<3>(cur, quietBits);
        default: return AudioRun<4>(cur, quietBits);
    }
}
