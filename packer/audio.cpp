// Model of the decoder's multimedia predictor. The encoder runs the very step the decoder runs,
// so both sides keep the same weights, deltas and error sums byte for byte.
#include <cstdlib>

#include "packer/internal.h"

namespace packer {

namespace {

int32_t Signed8(int32_t v) {
    return static_cast<int32_t>(static_cast<int8_t>(static_cast<uint8_t>(v & 0xFF)));
}

void AdaptWeights(AudioChannelModel& v) {
    uint32_t best = 0;
    for (uint32_t i = 1; i < 11; ++i) {
        if (v.errorSums[i] < v.errorSums[best]) best = i;
    }
    for (uint32_t& sum : v.errorSums) sum = 0;
    if (best == 0) return;
    uint32_t k = (best + 1) / 2 - 1;
    if (best & 1) {
        if (v.weights[k] >= -16) --v.weights[k];
    } else {
        if (v.weights[k] < 16) ++v.weights[k];
    }
}

// Steps 1-4: shifts the deltas and returns the predicted byte.
int32_t Predict(AudioChannelModel& v, int32_t channelDelta) {
    v.byteCount++;
    v.deltas[3] = v.deltas[2];
    v.deltas[2] = v.deltas[1];
    v.deltas[1] = v.previousDelta - v.deltas[0];
    v.deltas[0] = v.previousDelta;
    int32_t p = 8 * v.previousByte + v.weights[0] * v.deltas[0] + v.weights[1] * v.deltas[1] +
                v.weights[2] * v.deltas[2] + v.weights[3] * v.deltas[3] + v.weights[4] * channelDelta;
    return static_cast<int32_t>((static_cast<uint32_t>(p) >> 3) & 0xFF);
}

// Steps 5-10 for symbol s after Predict.
int32_t Finish(AudioChannelModel& v, int32_t& channelDelta, int32_t predicted, uint32_t s) {
    int32_t value = predicted - static_cast<int32_t>(s);
    int32_t e = 8 * Signed8(static_cast<int32_t>(s));
    const int32_t* d = v.deltas;
    v.errorSums[0] += static_cast<uint32_t>(std::abs(e));
    v.errorSums[1] += static_cast<uint32_t>(std::abs(e - d[0]));
    v.errorSums[2] += static_cast<uint32_t>(std::abs(e + d[0]));
    v.errorSums[3] += static_cast<uint32_t>(std::abs(e - d[1]));
    v.errorSums[4] += static_cast<uint32_t>(std::abs(e + d[1]));
    v.errorSums[5] += static_cast<uint32_t>(std::abs(e - d[2]));
    v.errorSums[6] += static_cast<uint32_t>(std::abs(e + d[2]));
    v.errorSums[7] += static_cast<uint32_t>(std::abs(e - d[3]));
    v.errorSums[8] += static_cast<uint32_t>(std::abs(e + d[3]));
    v.errorSums[9] += static_cast<uint32_t>(std::abs(e - channelDelta));
    v.errorSums[10] += static_cast<uint32_t>(std::abs(e + channelDelta));
    v.previousDelta = Signed8(value - v.previousByte);
    channelDelta = v.previousDelta;
    v.previousByte = value;
    if (v.byteCount % 32 == 0) AdaptWeights(v);
    return value;
}

}  // namespace

uint32_t EncodeAudioByte(AudioModel& model, uint32_t channel, uint8_t byte) {
    AudioChannelModel& v = model.channels[channel];
    int32_t predicted = Predict(v, model.channelDelta);
    uint32_t s = static_cast<uint32_t>(predicted - byte) & 0xFF;
    Finish(v, model.channelDelta, predicted, s);
    return s;
}

int32_t DecodeAudioByteModel(AudioModel& model, uint32_t channel, uint32_t s) {
    AudioChannelModel& v = model.channels[channel];
    int32_t predicted = Predict(v, model.channelDelta);
    return Finish(v, model.channelDelta, predicted, s);
}

}  // namespace packer
