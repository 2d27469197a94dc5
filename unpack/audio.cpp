// The multimedia delta decoder: an adaptive linear predictor per channel (unpack/audio.h).
#include "unpack/audio.h"

#include "unpack/unpack.h"

int32_t DecodeAudioByte(uint32_t s) {
    UnpackState& st = unpackState;
    AudioChannelState& v = st.audioChannels[st.currentChannel];
    int32_t predicted = PredictAudioByte(v, st.channelDelta);
    return UpdateAudioChannel(v, st.channelDelta, predicted, s);
}
