// The multimedia predictor of one channel, in two steps: predicting the next byte from the
// channel's state, and updating the state with the residual symbol. The decoder runs both for
// every audio symbol; our packer runs the same two to find the symbol that gives a byte. They are
// inline because the decoding loop runs them once per output byte.
#pragma once

#include <cstdint>
#include <cstdlib>

struct AudioChannelState {
    int32_t weights[5];
    int32_t deltas[4];
    int32_t previousDelta;
    uint32_t errorSums[11];
    uint32_t byteCount;
    int32_t previousByte;
};

// Every 32 bytes of a channel: takes the one weight step (or none) whose error sum stayed
// smallest, then clears the sums.
void AdaptAudioWeights(AudioChannelState& v);

inline int32_t AudioSigned8(int32_t value) {
    return static_cast<int32_t>(static_cast<int8_t>(static_cast<uint8_t>(value & 0xFF)));
}

// Counts the byte, shifts the channel's past deltas and returns the predicted byte (0..255).
// `channelDelta` is the delta of the audio byte decoded last, of whatever channel.
inline int32_t PredictAudioByte(AudioChannelState& v, int32_t channelDelta) {
    v.byteCount++;
    int32_t* d = v.deltas;
    d[3] = d[2];
    d[2] = d[1];
    d[1] = v.previousDelta - d[0];
    d[0] = v.previousDelta;
    const int32_t* w = v.weights;
    int32_t p = 8 * v.previousByte + w[0] * d[0] + w[1] * d[1] + w[2] * d[2] + w[3] * d[3] + w[4] * channelDelta;
    return (p >> 3) & 0xFF;
}

// Applies the residual symbol s (0..255) after PredictAudioByte: returns the value (its low 8 bits
// are the output byte), adds to the error sums, sets the deltas and adapts the weights every 32
// bytes of the channel.
inline int32_t UpdateAudioChannel(AudioChannelState& v, int32_t& channelDelta, int32_t predicted, uint32_t s) {
    int32_t value = predicted - static_cast<int32_t>(s);
    int32_t e = 8 * AudioSigned8(static_cast<int32_t>(s));
    const int32_t* d = v.deltas;
    uint32_t* sums = v.errorSums;
    sums[0] += static_cast<uint32_t>(std::abs(e));
    sums[1] += static_cast<uint32_t>(std::abs(e - d[0]));
    sums[2] += static_cast<uint32_t>(std::abs(e + d[0]));
    sums[3] += static_cast<uint32_t>(std::abs(e - d[1]));
    sums[4] += static_cast<uint32_t>(std::abs(e + d[1]));
    sums[5] += static_cast<uint32_t>(std::abs(e - d[2]));
    sums[6] += static_cast<uint32_t>(std::abs(e + d[2]));
    sums[7] += static_cast<uint32_t>(std::abs(e - d[3]));
    sums[8] += static_cast<uint32_t>(std::abs(e + d[3]));
    sums[9] += static_cast<uint32_t>(std::abs(e - channelDelta));
    sums[10] += static_cast<uint32_t>(std::abs(e + channelDelta));

    v.previousDelta = AudioSigned8(value - v.previousByte);
    channelDelta = v.previousDelta;
    v.previousByte = value;
    if (v.byteCount % 32 == 0) AdaptAudioWeights(v);
    return value;
}
