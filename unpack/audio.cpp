// The multimedia delta decoder: an adaptive linear predictor per channel (unpack/audio.h).
#include "unpack/audio.h"

#include "unpack/unpack.h"

void AdaptAudioWeights(AudioChannelState& v) {
    uint32_t best = 0;
    uint32_t smallest = v.errorSums[0];
    for (uint32_t i = 1; i < 11; ++i) {
        if (v.errorSums[i] < smallest) {
            smallest = v.errorSums[i];
            best = i;
        }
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

int32_t DecodeAudioByte(uint32_t s) {
    UnpackState& st = unpackState;
    AudioChannelState& v = st.audioChannels[st.currentChannel];
    int32_t predicted = PredictAudioByte(v, st.channelDelta);
    return UpdateAudioChannel(v, st.channelDelta, predicted, s);
}
