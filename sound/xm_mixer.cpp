// The mixer: voices played from their samples with linear interpolation, forward and ping-pong
// loops, the square-root pan law and FT2-style volume ramps, added into a float buffer.
#include <cmath>
#include <cstring>

#include "sound/xm_internal.h"

namespace xmplay {

namespace {

constexpr float masterGain = 0.375f;  // a full-scale voice hard left gives 0.375 on the left
// A volume change ramps over the tick, but never longer than this (the reference player's limit,
// reached below 54 BPM at 44.1 kHz).
constexpr int maxRampFrames = 2048;

// Ping-pong: mirror the position at the loop ends until it lies inside; the frame at loopEnd is
// padding equal to the one before, so the wave is flat for a frame at the turn.
void Reflect(XmVoice& v, int64_t& pos, int64_t loopStart, int64_t end) {
    // Unfold the loop into one cycle of 2·length: forward on [0, length), backward after it. A
    // modulo instead of repeated mirroring keeps huge steps over tiny loops cheap.
    int64_t length = end - loopStart;
    int64_t t = v.backward ? length + (end - pos) : pos - loopStart;
    t %= 2 * length;
    v.backward = t >= length;
    pos = v.backward ? end - (t - length) : loopStart + t;
}

// The sample at 32.32 fixed-point position pos, interpolated linearly between its two neighbours.
inline float SampleAt(const float* __restrict d, int64_t pos) {
    int64_t index = pos >> 32;
    float frac = float(uint32_t(pos)) * (1.0f / 4294967296.0f);
    float a = d[index];
    return a + (d[index + 1] - a) * frac;
}

// Two frames of both sides as one vector: the same products and sums as frame by frame, in
// fewer instructions.
using Frames2 = float __attribute__((vector_size(16)));

// Adds samples s0 and s1 at gains {left0, right0, left1, right1} to two frames of out.
inline void AddTwoFrames(float* __restrict out, float s0, float s1, Frames2 gains) {
    Frames2 mixed;
    std::memcpy(&mixed, out, sizeof mixed);
    mixed += Frames2{s0, s0, s1, s1} * gains;
    std::memcpy(out, &mixed, sizeof mixed);
}

// The inner loops: frames n frames from pos, moving by step (negative: backwards), at constant
// gains or ramping. They never cross a loop end; MixVoice cuts the runs there.
int64_t MixRun(const float* __restrict d, int64_t pos, int64_t step, float gl, float gr, float* __restrict out, int n) {
    const Frames2 gains = {gl, gr, gl, gr};
    int k = 0;
    for (; k + 2 <= n; k += 2) {
        AddTwoFrames(out + 2 * k, SampleAt(d, pos), SampleAt(d, pos + step), gains);
        pos += 2 * step;
    }
    for (; k < n; k++) {
        float sample = SampleAt(d, pos);
        out[2 * k] += sample * gl;
        out[2 * k + 1] += sample * gr;
        pos += step;
    }
    return pos;
}

// The gains step by dl, dr each frame. The vector holds two frames' gains, each lane adding its
// step twice per two frames: the same sums, in the same order, as frame by frame.
int64_t MixRamp(const float* __restrict d, int64_t pos, int64_t step, float& gainL, float& gainR, float dl, float dr,
                float* __restrict out, int n) {
    float gl = gainL, gr = gainR;
    int k = 0;
    if (n >= 2) {
        const Frames2 steps = {dl, dr, dl, dr};
        Frames2 gains = {gl, gr, gl + dl, gr + dr};
        for (; k + 2 <= n; k += 2) {
            AddTwoFrames(out + 2 * k, SampleAt(d, pos), SampleAt(d, pos + step), gains);
            gains = gains + steps + steps;
            pos += 2 * step;
        }
        gl = gains[0];
        gr = gains[1];
    }
    for (; k < n; k++) {
        float sample = SampleAt(d, pos);
        out[2 * k] += sample * gl;
        out[2 * k + 1] += sample * gr;
        gl += dl;
        gr += dr;
        pos += step;
    }
    gainL = gl;
    gainR = gr;
    return pos;
}

void SetTarget(XmVoice& v, float left, float right, int frames) {
    v.targetL = left;
    v.targetR = right;
    if (frames <= 0 || (left == v.gainL && right == v.gainR)) {
        v.gainL = left;
        v.gainR = right;
        v.rampFrames = 0;
        return;
    }
    v.deltaL = (left - v.gainL) / frames;
    v.deltaR = (right - v.gainR) / frames;
    v.rampFrames = frames;
}

bool Audible(const XmVoice& v) {
    return v.sample && (v.gainL != 0 || v.gainR != 0 || v.targetL != 0 || v.targetR != 0);
}

}  // namespace

void MixVoice(XmVoice& v, float* out, int frames) {
    const XmSample* s = v.sample;
    if (!s) return;
    const float* d = s->data.data();
    bool looped = s->loop != xmLoopNone;
    int64_t end = int64_t(looped ? s->loopEnd : s->length) << 32;
    int64_t loopStart = int64_t(s->loopStart) << 32;
    int64_t loopLength = end - loopStart;
    int64_t pos = v.pos;
    int64_t step = int64_t(v.step);
    bool silent = v.rampFrames == 0 && v.gainL == 0 && v.gainR == 0;
    int i = 0;
    while (i < frames) {
        // Frames until the position leaves the part it may run in without a wrap.
        int64_t room = frames - i;
        if (step > 0) {
            int64_t left = v.backward ? (pos - loopStart) / step + 1 : (end - 1 - pos) / step + 1;
            if (left < room) room = left;
        }
        int n = int(room);
        if (v.rampFrames > 0 && v.rampFrames < n) n = v.rampFrames;
        int64_t signedStep = v.backward ? -step : step;
        if (silent) {
            pos += signedStep * n;  // inaudible, but its place still counts
        } else if (v.rampFrames > 0) {
            pos = MixRamp(d, pos, signedStep, v.gainL, v.gainR, v.deltaL, v.deltaR, out + 2 * i, n);
            v.rampFrames -= n;
            if (v.rampFrames == 0) {
                v.gainL = v.targetL;
                v.gainR = v.targetR;
            }
        } else {
            pos = MixRun(d, pos, signedStep, v.gainL, v.gainR, out + 2 * i, n);
        }
        i += n;
        if (!v.backward && pos >= end) {
            if (!looped) {
                v.sample = nullptr;
                break;
            }
            if (s->loop == xmLoopForward) {
                pos = loopStart + (pos - loopStart) % loopLength;
            } else {
                Reflect(v, pos, loopStart, end);
            }
        } else if (v.backward && pos < loopStart) {
            Reflect(v, pos, loopStart, end);
        }
    }
    v.pos = pos;
}

// Hands one channel's tick results to its voice.
void ApplyChannel(XmPlayer* p, int index, int tickFrames) {
    XmChannel& c = p->ch[index];
    XmVoice& v = p->voice[index];
    if (c.stop || c.trigger) {
        if (Audible(v)) {  // the old sound fades out on the spare voice
            p->fade[index] = v;
            SetTarget(p->fade[index], 0, 0, p->rampFrames);
        }
        v = XmVoice{};
        if (c.trigger) {
            v.sample = c.smp;
            v.pos = c.startPos << 32;
        }
    }
    if (v.sample && c.finalPeriod > 0) {
        double f = Frequency(p, c.finalPeriod);
        v.step = uint64_t(std::llround(f / p->rate * 4294967296.0));
    } else {
        v.step = 0;
    }
    float gain = c.finalPeriod > 0 ? c.finalGain * masterGain : 0.0f;
    float left = gain * std::sqrt((256 - c.finalPan) / 256.0f);
    float right = gain * std::sqrt(c.finalPan / 256.0f);
    int slowRamp = tickFrames < maxRampFrames ? tickFrames : maxRampFrames;
    SetTarget(v, left, right, c.quickRamp || c.trigger ? p->rampFrames : slowRamp);
    c.trigger = false;
    c.stop = false;
    c.quickRamp = false;
}

}  // namespace xmplay
