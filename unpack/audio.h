// The multimedia predictor of one channel, in two steps: predicting the next byte from the
// channel's state, and updating the state with the residual symbol. The decoder runs both for
// every audio symbol; our packer runs the same two to find the symbol that gives a byte. They are
// inline because the decoding loop runs them once per output byte.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <cstring>

struct AudioChannelState {
    int32_t weights[5];
    int32_t deltas[4];
    int32_t previousDelta;
    uint32_t errorSums[11];
    uint32_t byteCount;
    int32_t previousByte;
};

// Every 32 bytes of a channel: takes the one weight step (or none) whose error sum stayed
// smallest, then clears the sums. Inline so that the fast decoder can run it on channel state
// kept in its own locals.
inline void AdaptAudioWeights(AudioChannelState& v) {
    // Written without branches: which sum is smallest is close to random, so branches here would
    // often be mispredicted.
    uint32_t best = 0;
    uint32_t smallest = v.errorSums[0];
    for (uint32_t i = 1; i < 11; ++i) {
        bool smaller = v.errorSums[i] < smallest;
        smallest = smaller ? v.errorSums[i] : smallest;
        best = smaller ? i : best;
    }
    for (uint32_t& sum : v.errorSums) sum = 0;
    // Sum 2k + 1 steps weight k down, sum 2k + 2 steps it up, within -17..16; sum 0 keeps them.
    // Every weight is written at a fixed place, so that a caller reading them next need not wait
    // for a store to a computed one.
    for (uint32_t k = 0; k < 5; ++k) {
        int32_t weight = v.weights[k];
        int32_t down = best == 2 * k + 1 && weight >= -16;
        int32_t up = best == 2 * k + 2 && weight < 16;
        v.weights[k] = weight + up - down;
    }
}

// Four lanes of 32 bits; plain scalar code where the target has no vector unit.
using AudioLanes = int32_t __attribute__((vector_size(16)));
using AudioSumLanes = uint32_t __attribute__((vector_size(16)));

inline int32_t AudioSigned8(int32_t value) {
    return static_cast<int32_t>(static_cast<int8_t>(static_cast<uint8_t>(value & 0xFF)));
}

// Counts the byte, shifts the channel's past deltas and returns the predicted byte (0..255).
// `channelDelta` is the delta of the audio byte decoded last, of whatever channel.
inline int32_t PredictAudioByte(AudioChannelState& v, int32_t channelDelta) {
    v.byteCount++;
    int32_t d0 = v.previousDelta;
    int32_t d1 = v.previousDelta - v.deltas[0];
    int32_t d2 = v.deltas[1];
    int32_t d3 = v.deltas[2];
    // Stored as one: UpdateAudioChannel loads them as one, and a wide load right after narrow
    // stores would have to wait for them to reach the cache.
    AudioLanes deltas = {d0, d1, d2, d3};
    std::memcpy(v.deltas, &deltas, sizeof deltas);
    const int32_t* w = v.weights;
    int32_t p = 8 * v.previousByte + w[0] * d0 + w[1] * d1 + w[2] * d2 + w[3] * d3 + w[4] * channelDelta;
    return (p >> 3) & 0xFF;
}

// The error that the sums measure for residual symbol s.
inline int32_t AudioError(uint32_t s) { return 8 * AudioSigned8(static_cast<int32_t>(s)); }

// Applies the residual symbol s (0..255) after PredictAudioByte: returns the value (its low 8 bits
// are the output byte), adds to the error sums, sets the deltas and adapts the weights every 32
// bytes of the channel.
inline int32_t UpdateAudioChannel(AudioChannelState& v, int32_t& channelDelta, int32_t predicted, uint32_t s) {
    int32_t value = predicted - static_cast<int32_t>(s);
    int32_t e = AudioError(s);
    // Sums 1 to 8 take |e - dk| and |e + dk| for the four deltas in turn: four lanes each way,
    // interleaved into place. Per byte these sums cost more than all the rest.
    AudioLanes d;
    std::memcpy(&d, v.deltas, sizeof d);
    AudioLanes ev = AudioLanes{} + e;
    AudioLanes minus = ev - d;
    AudioLanes plus = ev + d;
    minus = (minus ^ (minus >> 31)) - (minus >> 31);
    plus = (plus ^ (plus >> 31)) - (plus >> 31);
    AudioSumLanes sums;
    std::memcpy(&sums, v.errorSums + 1, sizeof sums);
    sums += reinterpret_cast<AudioSumLanes>(__builtin_shufflevector(minus, plus, 0, 4, 1, 5));
    std::memcpy(v.errorSums + 1, &sums, sizeof sums);
    std::memcpy(&sums, v.errorSums + 5, sizeof sums);
    sums += reinterpret_cast<AudioSumLanes>(__builtin_shufflevector(minus, plus, 2, 6, 3, 7));
    std::memcpy(v.errorSums + 5, &sums, sizeof sums);
    v.errorSums[0] += static_cast<uint32_t>(std::abs(e));
    v.errorSums[9] += static_cast<uint32_t>(std::abs(e - channelDelta));
    v.errorSums[10] += static_cast<uint32_t>(std::abs(e + channelDelta));

    v.previousDelta = AudioSigned8(value - v.previousByte);
    channelDelta = v.previousDelta;
    v.previousByte = value;
    if (v.byteCount % 32 == 0) AdaptAudioWeights(v);
    return value;
}
