// XM replayer: FastTracker 2's tick processing over a loaded module, mixed into a caller's
// buffer (linear interpolation, square-root pan law, FT2-style volume ramps, float mixing).
#pragma once

#include <cstdint>

#include "sound/xm.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// One line per tick and channel, taken after the tick's effects, before its frames are mixed.
struct XmTraceLine {
    int order, row, tick, channel;
    int note;        // last note played, 1-based (0 none)
    int instr;       // current instrument number
    int period;      // output period handed to the mixer (0: silent)
    int volume;      // final volume 0..64 (envelopes, fadeout, global volume applied)
    int pan;         // final panning 0..255
    int64_t sample;  // playing sample frame at the tick's first frame, -1 when the voice is off
};
using XmTraceFn = void (*)(const XmTraceLine& line, void* user);

struct XmVoice {
    const XmSample* sample = nullptr;  // null: voice off
    int64_t pos = 0;                   // frames, 32.32 fixed point
    uint64_t step = 0;                 // frames per output frame, 32.32
    bool backward = false;             // ping-pong direction
    float gainL = 0, gainR = 0;        // current gains
    float targetL = 0, targetR = 0;
    float deltaL = 0, deltaR = 0;  // per-frame ramp steps
    int rampFrames = 0;
};

struct XmEnvState {
    int counter = 0;
    int index = 0;
    int value = 0;          // 8.8 fixed point
    int slope = 0;          // 8.8 fixed point per tick
    bool skipLoop = false;  // Lxx: the point reached next does not loop
};

struct XmChannel {
    // cell being played
    uint8_t note = 0, instr = 0, vol = 0, fx = 0, param = 0;
    int instrNum = 0;                   // current instrument number (0 none)
    const XmInstrument* ins = nullptr;  // playing instrument
    const XmSample* smp = nullptr;      // playing sample
    int lastNote = 0;                   // last triggered pattern note (1-based)
    int relNote = 0, finetune = 0;      // "old" values of the playing sample
    int oldVol = 0, oldPan = 128;
    int period = 0;     // base period
    int outPeriod = 0;  // period after vibrato / arpeggio
    int volume = 0;     // base volume 0..64
    int outVol = 0;     // after tremolo / tremor
    int pan = 128;
    bool keyOff = false;
    int fadeoutVol = 32768;
    int fadeoutSpeed = 0;
    XmEnvState volEnv, panEnv;
    bool panSustainReleased = false;
    int finalVol = 0;  // 0..64 scaled, as a float gain below
    float finalGain = 0;
    int finalPan = 128;
    int finalPeriod = 0;
    // auto-vibrato
    int autoVibPos = 0, autoVibAmp = 0, autoVibStep = 0;
    // effect memories
    int portaUpMem = 0, portaDownMem = 0, finePortaUpMem = 0, finePortaDownMem = 0;
    int xFinePortaUpMem = 0, xFinePortaDownMem = 0;
    int volSlideMem = 0, fineVolUpMem = 0, fineVolDownMem = 0, globalSlideMem = 0;
    int panSlideMem = 0, tremorMem = 0, offsetMem = 0;
    int portaSpeed = 0, portaTarget = 0;
    uint8_t portaDir = 0;  // XmPortaDir: the tone portamento's direction
    bool glissando = false;
    int vibSpeed = 0, vibDepth = 0, vibPos = 0, vibWave = 0;
    int tremSpeed = 0, tremDepth = 0, tremPos = 0, tremWave = 0;
    int retrigVolMem = 0, retrigSpeedMem = 0;
    // Only an instrument number on an Rxy row and a note retrigger (E9x) restart the count; before
    // that the first multi retrig of the song waits one counted tick longer (the reference
    // player's count).
    int retrigCounter = -1;
    int tremorPos = 0;
    int loopRow = 0, loopCount = 0;
    // mixer hand-over for this tick
    bool trigger = false;  // restart the voice at startPos
    int64_t startPos = 0;
    bool quickRamp = false;   // volume change that ramps over 5 ms
    bool stop = false;        // silence the voice
    bool wasVibrato = false;  // effect-column vibrato or arpeggio ran on the last row
};

// The rows a song has played, for finding its end: a row reached again in the same loop state
// (the pattern-loop counters of all channels). Rows outside loops (every counter 0) are kept
// exactly, one bit per order and row; states inside loops as hashes in a fixed table that starts
// over when full, so the record never grows.
struct XmVisited {
    static constexpr int loopStateSlots = 1024;
    uint64_t rows[256 * 256 / 64] = {};
    uint64_t loopStates[loopStateSlots] = {};  // 0: empty slot
    int loopStateCount = 0;
};

struct XmPlayer {
    const XmModule* module = nullptr;
    uint32_t rate = 44100;
    bool loop = false;   // wrap to the restart position forever
    bool ended = false;  // the song reached its end (never set when looping)
    int order = 0, row = 0, tick = 0;
    int speed = 6, bpm = 125, globalVol = 64;
    int mixedGlobalVol = 64;  // the global volume of the last tick mixed
    int patternDelay = 0;     // further passes of the current row (EEx)
    bool repeatPass = false;  // this pass of the row repeats a delayed one
    int rowTick = 0;          // ticks since the row was read, counted on through its repeat passes
    bool endPending = false;  // the song ends once this tick is mixed
    bool positionJump = false, patternBreak = false;
    int jumpOrder = 0, breakRow = 0;
    bool loopJump = false;  // an E6x jump is pending
    int framesLeft = 0;     // frames still to mix of the current tick
    int rampFrames = 220;   // quick ramp length (5 ms)
    XmChannel ch[xmMaxChannels];
    XmVoice voice[xmMaxChannels];
    XmVoice fade[xmMaxChannels];  // old note ramping out after a retrigger
    XmVisited visited;            // only kept when not looping
    XmTraceFn trace = nullptr;
    void* traceUser = nullptr;
};

// Starts the module from its first order. loop: wrap to the restart position instead of ending.
void XmPlayerStart(XmPlayer* player, const XmModule* module, uint32_t rate, bool loop);

// Mixes frames stereo frames and adds them to out (interleaved left, right; full scale 1.0).
// Returns the frames produced; fewer only when the song has ended (never when looping).
uint32_t XmMixAdd(XmPlayer* player, float* out, uint32_t frames);

// Same, written as 16-bit interleaved stereo (saturated); frames past the end are silence.
uint32_t XmRender16(XmPlayer* player, int16_t* out, uint32_t frames);

// One mixed value (full scale 1.0) as a 16-bit sample: rounded half away from zero, saturated.
// Mixed values are finite and far inside the int32 range (a few voices at gain 0.375 at most),
// so the clamp can run on integers, which lets conversion loops vectorise.
inline int16_t XmToS16(float v) {
    int32_t i = int32_t(v * 32767.0f + __builtin_copysignf(0.5f, v));
    i = i > 32767 ? 32767 : i;
    i = i < -32768 ? -32768 : i;
    return int16_t(i);
}

// XmToS16 over count values. With SSE2, eight at a time: the same rounding and truncation, and
// the saturation by the pack to 16 bits (the values lie far inside the int32 range, as above).
inline void XmToS16Block(const float* in, int16_t* out, size_t count) {
    size_t i = 0;
#if defined(__SSE2__)
    const __m128 scale = _mm_set1_ps(32767.0f), half = _mm_set1_ps(0.5f), sign = _mm_set1_ps(-0.0f);
    for (; i + 8 <= count; i += 8) {
        __m128 a = _mm_loadu_ps(in + i), b = _mm_loadu_ps(in + i + 4);
        a = _mm_add_ps(_mm_mul_ps(a, scale), _mm_or_ps(half, _mm_and_ps(a, sign)));
        b = _mm_add_ps(_mm_mul_ps(b, scale), _mm_or_ps(half, _mm_and_ps(b, sign)));
        __m128i packed = _mm_packs_epi32(_mm_cvttps_epi32(a), _mm_cvttps_epi32(b));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), packed);
    }
#endif
    for (; i < count; i++) out[i] = XmToS16(in[i]);
}

// Output frames per tick at the player's rate and current BPM.
int XmFramesPerTick(const XmPlayer* player);
