// Volume and panning envelopes, and the instrument's per-tick update: fadeout, envelopes,
// auto-vibrato and the final volume, panning and period a channel hands to the mixer.
#include <cmath>
#include <cstdlib>

#include "sound/xm_internal.h"

namespace xmplay {

namespace {

void StepEnvelope(XmEnvState& e, const XmEnvelope& env, bool keyOff) {
    int points = env.points;
    bool sustain = (env.flags & xmEnvSustain) && env.sustain < points;
    bool loop = (env.flags & xmEnvLoop) && env.loopEnd < points && env.loopStart <= env.loopEnd;
    e.counter++;
    bool skipLoop = e.skipLoop;
    e.skipLoop = false;
    if (e.counter != env.x[e.index]) {
        e.value = Clamp(e.value + e.slope, 0, 64 << 8);
        return;
    }
    e.value = env.y[e.index] << 8;
    if (loop && !skipLoop && e.index == env.loopEnd && !(sustain && e.index == env.sustain && keyOff)) {
        e.index = env.loopStart;
        e.counter = env.x[e.index];
        e.value = env.y[e.index] << 8;
    }
    if (e.index + 1 >= points) {
        e.slope = 0;
        return;
    }
    if (sustain && !keyOff && e.index == env.sustain) {
        e.slope = 0;
        return;
    }
    e.index++;
    int dx = env.x[e.index] - env.x[e.index - 1];
    int dy = env.y[e.index] - env.y[e.index - 1];
    e.slope = dx > 0 ? dy * 256 / dx : 0;
}

}  // namespace

void ResetEnvelope(XmEnvState& e, const XmEnvelope& env) {
    e.counter = -1;
    e.skipLoop = false;
    e.index = 0;
    e.value = (env.points ? env.y[0] : 0) << 8;
    e.slope = 0;
}

// Lxx: the next update lands on tick pos of the envelope. A point lying there holds a sustain
// but does not loop, as the reference player does.
void SetEnvelopePos(XmEnvState& e, const XmEnvelope& env, int pos) {
    int points = env.points;
    e.counter = pos - 1;
    e.skipLoop = true;
    int k = 0;
    while (k < points && env.x[k] <= pos - 1) k++;
    if (k >= points) {
        e.index = points - 1;
        e.value = env.y[e.index] << 8;
        e.slope = 0;
        return;
    }
    e.index = k;
    if (k == 0) {
        e.value = env.y[0] << 8;
        e.slope = 0;
        return;
    }
    int dx = env.x[k] - env.x[k - 1];
    e.slope = dx > 0 ? (env.y[k] - env.y[k - 1]) * 256 / dx : 0;
    e.value = (env.y[k - 1] << 8) + e.slope * (pos - 1 - env.x[k - 1]);
}

void UpdateInstrument(XmPlayer* p, XmChannel& c) {
    const XmInstrument* ins = c.ins;
    int envVol = 64 << 8;
    int envPan = 32 << 8;
    bool panEnvOn = false;
    int autoVib = 0;
    if (ins) {
        if (c.keyOff) c.fadeoutVol = c.fadeoutVol > c.fadeoutSpeed ? c.fadeoutVol - c.fadeoutSpeed : 0;
        if ((ins->volEnv.flags & xmEnvOn) && ins->volEnv.points) {
            StepEnvelope(c.volEnv, ins->volEnv, c.keyOff);
            envVol = c.volEnv.value;
        }
        if ((ins->panEnv.flags & xmEnvOn) && ins->panEnv.points) {
            StepEnvelope(c.panEnv, ins->panEnv, c.keyOff);
            envPan = c.panEnv.value;
            panEnvOn = true;
        }
        if (ins->vibDepth) {
            int amp;
            if (c.autoVibStep) {
                if (c.keyOff) {
                    amp = c.autoVibStep;  // FT2 stops the sweep at key-off and uses the step
                } else {
                    c.autoVibAmp += c.autoVibStep;
                    if ((c.autoVibAmp >> 8) > ins->vibDepth) {
                        c.autoVibAmp = ins->vibDepth * 256;
                        c.autoVibStep = 0;
                    }
                    amp = c.autoVibAmp;
                }
            } else {
                amp = c.autoVibAmp;
            }
            c.autoVibPos = (c.autoVibPos + ins->vibRate) & 255;
            autoVib = AutoVibratoValue(ins->vibType, c.autoVibPos) * amp / 16384;
        }
    }
    float gain = c.outVol / 64.0f * (p->globalVol / 64.0f) * (c.fadeoutVol / 32768.0f) * (envVol / 16384.0f);
    if (ins && ins->mute) gain = 0;
    // Falls to silence and rises from it are not spread over the tick: they take the quick ramp.
    // The reference player's fixed-point volume reaches 0 before the gain does.
    constexpr float silent = 1.0f / 2048;
    if ((gain < silent) != (c.finalGain < silent)) c.quickRamp = true;
    c.finalGain = gain;
    c.finalVol = int(std::lround(gain * 64.0f));
    int pan = c.pan;
    if (panEnvOn) {
        int centreDistance = 128 - std::abs(pan - 128);
        pan += (envPan - (32 << 8)) * centreDistance / (32 << 8);
        pan = Clamp(pan, 0, 255);
    }
    c.finalPan = pan;
    c.finalPeriod = c.outPeriod ? c.outPeriod + autoVib : 0;
}

}  // namespace xmplay
