// The encoder side of the multimedia predictor. It runs the decoder's own two steps
// (unpack/audio.h), so both sides keep the same weights, deltas and error sums byte for byte.
#include "packer/internal.h"

namespace packer {

uint32_t EncodeAudioByte(AudioModel& model, uint32_t channel, uint8_t byte) {
    AudioChannelState& v = model.channels[channel];
    int32_t predicted = PredictAudioByte(v, model.channelDelta);
    uint32_t s = static_cast<uint32_t>(predicted - byte) & 0xFF;
    UpdateAudioChannel(v, model.channelDelta, predicted, s);
    return s;
}

int32_t DecodeAudioByteModel(AudioModel& model, uint32_t channel, uint32_t s) {
    AudioChannelState& v = model.channels[channel];
    int32_t predicted = PredictAudioByte(v, model.channelDelta);
    return UpdateAudioChannel(v, model.channelDelta, predicted, s);
}

}  // namespace packer
