// The multimedia delta decoder: an adaptive linear predictor per channel.
#include <cstdlib>

#include "unpack/unpack.h"

namespace {

int32_t AsSigned8(int32_t value) {
    return static_cast<int32_t>(static_cast<int8_t>(static_cast<uint8_t>(value & 0xFF)));
}

void AdaptWeights(AudioChannelState& v) {
    uint32_t best = 0;
    for (uint32_t i = 1; i < 11; ++i) {
        if (v.errorSums[i] < v.errorSums[best]) best = i;
    }
    for (uint32_t& sum : v.errorSums) sum = 0;
    if (best == 0) return;
    int32_t& weight = v.weights[(best - 1) / 2];
    if (best % 2 == 1) {
        if (weight >= -16) --weight;
    } else {
        if (weight < 16) ++weight;
    }
}

}  // namespace

int32_t DecodeAudioByte(uint32_t s) {
    UnpackState& st = unpackState;
    AudioChannelState& v = st.audioChannels[st.currentChannel];
    v.byteCount++;

    int32_t* d = v.deltas;
    d[3] = d[2];
    d[2] = d[1];
    d[1] = v.previousDelta - d[0];
    d[0] = v.previousDelta;

    const int32_t* w = v.weights;
    int32_t channelDelta = st.channelDelta;
    int32_t p = 8 * v.previousByte + w[0] * d[0] + w[1] * d[1] + w[2] * d[2] + w[3] * d[3] + w[4] * channelDelta;
    int32_t predicted = (p >> 3) & 0xFF;
    int32_t value = predicted - static_cast<int32_t>(s);

    int32_t e = 8 * AsSigned8(static_cast<int32_t>(s));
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

    v.previousDelta = AsSigned8(value - v.previousByte);
    st.channelDelta = v.previousDelta;
    v.previousByte = value;

    if (v.byteCount % 32 == 0) AdaptWeights(v);
    return value;
}
