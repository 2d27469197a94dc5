// XM replayer. The tick processing follows FastTracker 2: channels are handled strictly from
// left to right and each is finished (cell, effects, envelopes, final volume) before the next.
// The mixer runs each tick's changes from the tick's first frame.
#include "sound/xm_player.h"

#include <cmath>
#include <cstdlib>

namespace {

// Effect type bytes.
enum : uint8_t {
    fxArpeggio = 0x0, fxPortaUp = 0x1, fxPortaDown = 0x2, fxTonePorta = 0x3, fxVibrato = 0x4,
    fxTonePortaVol = 0x5, fxVibratoVol = 0x6, fxTremolo = 0x7, fxPan = 0x8, fxOffset = 0x9,
    fxVolSlide = 0xA, fxJump = 0xB, fxVolume = 0xC, fxBreak = 0xD, fxExtended = 0xE, fxSpeed = 0xF,
    fxGlobalVol = 16, fxGlobalSlide = 17, fxKeyOff = 20, fxEnvPos = 21, fxPanSlide = 25,
    fxRetrig = 27, fxTremor = 29, fxExtraFine = 33,
};

// Extended (Exy) sub-commands.
enum : uint8_t {
    exFinePortaUp = 0x1, exFinePortaDown = 0x2, exGlissando = 0x3, exVibWave = 0x4,
    exFinetune = 0x5, exLoop = 0x6, exTremWave = 0x7, exRetrig = 0x9, exFineVolUp = 0xA,
    exFineVolDown = 0xB, exCut = 0xC, exDelay = 0xD, exPatternDelay = 0xE,
};

// Half a sine cycle in 32 steps, the vibrato and tremolo table.
const uint8_t vibratoTable[32] = {
    0,   24,  49,  74,  97,  120, 141, 161, 180, 197, 212, 224, 235, 244, 250, 253,
    255, 253, 250, 244, 235, 224, 212, 197, 180, 161, 141, 120, 97,  74,  49,  24,
};

constexpr float masterGain = 0.375f; // a full-scale voice hard left gives 0.375 on the left
constexpr int minPeriod = 1;
constexpr int maxPeriod = 31999;
constexpr int maxNote0 = 118;
constexpr double pi = 3.14159265358979323846;

const XmPattern emptyPattern = {64, std::vector<XmCell>(size_t(64) * xmMaxChannels)};

int Clamp(int v, int lo, int hi) { return v < lo ? lo : (v > hi ? hi : v); }
int Hi(int param) { return param >> 4; }
int Lo(int param) { return param & 15; }
bool IsExt(const XmChannel& c, int sub) { return c.fx == fxExtended && Hi(c.param) == sub; }

// Amiga periods of the lowest octave in 1/16 semitone steps, from the ProTracker period table
// (its C-1 octave at finetunes -8..-1, times 32; each row is the next one's note a semitone
// lower). FT2's Amiga table holds these values with the odd steps halfway between their
// neighbours, and each octave up halves them; players that match FT2 use the same values, which
// differ from the exponential formula by up to a few tenths of a percent.
const uint16_t proTrackerPeriods[8][12] = {
    {907, 856, 808, 762, 720, 678, 640, 604, 570, 538, 508, 480}, // -8
    {900, 850, 802, 757, 715, 675, 636, 601, 567, 535, 505, 477}, // -7
    {894, 844, 796, 752, 709, 670, 632, 597, 563, 532, 502, 474}, // -6
    {887, 838, 791, 746, 704, 665, 628, 592, 559, 528, 498, 470}, // -5
    {881, 832, 785, 741, 699, 660, 623, 588, 555, 524, 494, 467}, // -4
    {875, 826, 779, 736, 694, 655, 619, 584, 551, 520, 491, 463}, // -3
    {868, 820, 774, 730, 689, 651, 614, 580, 547, 516, 487, 460}, // -2
    {862, 814, 768, 725, 684, 646, 610, 575, 543, 513, 484, 457}, // -1
};

// Entry j is 1/16 semitone steps above B-(-1) at finetune 0 (j = 16 is C-0).
int AmigaOctaveStep(int j)
{
    if (j >= 192) return AmigaOctaveStep(j - 192) / 2;
    if (j & 1) return (AmigaOctaveStep(j - 1) + AmigaOctaveStep(j + 1)) / 2;
    return proTrackerPeriods[(j & 15) / 2][j / 16] * 32;
}

int Period(const XmPlayer* p, int note0, int finetune)
{
    int ftq = finetune >> 3; // FT2 keeps 1/16 semitone steps
    if (p->module->linear) return 7680 - 64 * note0 - 4 * ftq;
    int j = 16 * note0 + ftq + 16;
    if (j < 0) j = 0;
    return AmigaOctaveStep(j % 192) >> (j / 192);
}

double Frequency(const XmPlayer* p, int period)
{
    if (p->module->linear) return 8363.0 * std::exp2((4608 - period) / 768.0);
    return 14317456.0 / period;
}

// The note (0..118) whose period at the channel's finetune lies nearest to period.
int NearestNote(const XmPlayer* p, const XmChannel& c, int period)
{
    int best = 0;
    int bestDistance = -1;
    for (int n = 0; n <= maxNote0; n++) {
        int d = std::abs(Period(p, n, c.finetune) - period);
        if (bestDistance < 0 || d < bestDistance) {
            best = n;
            bestDistance = d;
        }
    }
    return best;
}

const XmPattern& CurrentPattern(const XmPlayer* p)
{
    int index = p->module->orders[p->order];
    if (index >= int(p->module->patterns.size())) return emptyPattern;
    return p->module->patterns[size_t(index)];
}

const XmInstrument* Instrument(const XmPlayer* p, int number)
{
    if (number < 1 || number > int(p->module->instruments.size())) return nullptr;
    return &p->module->instruments[size_t(number - 1)];
}

// ---- volume and envelope helpers ----

void SetVolume(XmChannel& c, int volume, bool quick)
{
    c.volume = Clamp(volume, 0, 64);
    c.outVol = c.volume;
    if (quick) c.quickRamp = true;
}

void ResetVolPan(XmChannel& c)
{
    SetVolume(c, c.oldVol, true);
    c.pan = c.oldPan;
}

void ResetEnvelope(XmEnvState& e, const XmEnvelope& env)
{
    e.counter = -1;
    e.index = 0;
    e.value = (env.points ? env.y[0] : 0) << 8;
    e.slope = 0;
}

// FT2's "trigger instrument": what an instrument number (or a retrigger) restarts.
void RetriggerSet(XmChannel& c)
{
    if (!(c.vibWave & 4)) c.vibPos = 0;
    if (!(c.tremWave & 4)) c.tremPos = 0;
    c.retrigCounter = 0;
    c.tremorPos = 0;
    c.keyOff = false;
    c.fadeoutVol = 32768;
    const XmInstrument* ins = c.ins;
    if (!ins) return;
    if (ins->volEnv.flags & xmEnvOn) ResetEnvelope(c.volEnv, ins->volEnv);
    if (ins->panEnv.flags & xmEnvOn) ResetEnvelope(c.panEnv, ins->panEnv);
    c.fadeoutSpeed = ins->fadeout;
    c.autoVibPos = 0;
    if (ins->vibSweep) {
        c.autoVibAmp = 0;
        c.autoVibStep = ins->vibDepth * 256 / ins->vibSweep;
    } else {
        c.autoVibAmp = ins->vibDepth * 256;
        c.autoVibStep = 0;
    }
}

void KeyOff(XmChannel& c)
{
    c.keyOff = true;
    const XmInstrument* ins = c.ins;
    bool volEnvOn = ins && (ins->volEnv.flags & xmEnvOn) && ins->volEnv.points;
    if (volEnvOn) {
        // Step back one tick so the next update reaches the point again and leaves sustain.
        int x = ins->volEnv.x[c.volEnv.index];
        if (c.volEnv.counter >= x) c.volEnv.counter = x - 1;
    } else {
        SetVolume(c, 0, true);
    }
    // FT2 makes the same adjustment for the panning envelope only when that one is off.
    if (ins && !(ins->panEnv.flags & xmEnvOn) && ins->panEnv.points) {
        int x = ins->panEnv.x[c.panEnv.index];
        if (c.panEnv.counter >= x) c.panEnv.counter = x - 1;
    }
}

void StepEnvelope(XmEnvState& e, const XmEnvelope& env, bool keyOff)
{
    int points = env.points;
    bool sustain = (env.flags & xmEnvSustain) && env.sustain < points;
    bool loop = (env.flags & xmEnvLoop) && env.loopEnd < points && env.loopStart <= env.loopEnd;
    e.counter++;
    if (e.counter != env.x[e.index]) {
        e.value = Clamp(e.value + e.slope, 0, 64 << 8);
        return;
    }
    e.value = env.y[e.index] << 8;
    if (loop && e.index == env.loopEnd && !(sustain && e.index == env.sustain && keyOff)) {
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

// Lxx: the next update lands on tick pos of the envelope.
void SetEnvelopePos(XmEnvState& e, const XmEnvelope& env, int pos)
{
    int points = env.points;
    e.counter = pos - 1;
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

// ---- pitch helpers ----

void SlidePeriod(XmChannel& c, int delta)
{
    c.period = Clamp(c.period + delta, minPeriod, maxPeriod);
    c.outPeriod = c.period;
}

void TonePorta(const XmPlayer* p, XmChannel& c)
{
    if (c.portaTarget == 0 || c.period == 0) return;
    if (c.period < c.portaTarget) {
        c.period += c.portaSpeed;
        if (c.period >= c.portaTarget) c.period = c.portaTarget;
    } else if (c.period > c.portaTarget) {
        c.period -= c.portaSpeed;
        if (c.period <= c.portaTarget) c.period = c.portaTarget;
    }
    c.outPeriod = c.glissando ? Period(p, NearestNote(p, c, c.period), c.finetune) : c.period;
}

int LfoValue(int wave, int pos, int rampPos)
{
    int i = (pos >> 2) & 31;
    switch (wave & 3) {
    case 0: return vibratoTable[i];
    case 1: return rampPos >= 128 ? 255 - 8 * i : 8 * i;
    default: return 255;
    }
}

// Like the tremolo, tick 0 applies the vibrato at its current position without moving it (the
// reference player's timing); the other ticks apply it and advance.
void Vibrato(XmChannel& c, bool advance = true)
{
    int offset = LfoValue(c.vibWave, c.vibPos, c.vibPos) * c.vibDepth >> 5;
    c.outPeriod = c.vibPos < 128 ? c.period + offset : c.period - offset;
    if (advance) c.vibPos = (c.vibPos + c.vibSpeed) & 255;
}

// Tick 0 applies the tremolo at its current position without moving it, as the reference player
// does; the other ticks apply it and advance.
void Tremolo(XmChannel& c, bool advance)
{
    int x = Hi(c.param), y = Lo(c.param);
    if (x) c.tremSpeed = x * 4;
    if (y) c.tremDepth = y;
    // FT2 decides the ramp's half from the vibrato position.
    int delta = LfoValue(c.tremWave, c.tremPos, c.vibPos) * c.tremDepth >> 6;
    c.outVol = c.tremPos < 128 ? Clamp(c.volume + delta, 0, 64) : Clamp(c.volume - delta, 0, 64);
    if (advance) c.tremPos = (c.tremPos + c.tremSpeed) & 255;
}

void VolumeSlide(XmChannel& c, int param)
{
    if (param) c.volSlideMem = param;
    int m = c.volSlideMem;
    SetVolume(c, Hi(m) ? c.volume + Hi(m) : c.volume - Lo(m), false);
}

// ---- note triggering ----

// Starts the voice from frame start (silences it when start lies at or past the end).
void StartVoice(XmChannel& c, int64_t start)
{
    const XmSample* s = c.smp;
    int64_t end = s ? (s->loop != xmLoopNone ? s->loopEnd : s->length) : 0;
    if (!s || start >= end) {
        c.stop = true;
        c.trigger = false;
        return;
    }
    c.trigger = true;
    c.stop = false;
    c.startPos = start;
    c.quickRamp = true;
}

// A note 1..96 with the current instrument number; offset: apply 9xx.
void TriggerNote(XmPlayer* p, XmChannel& c, int note, bool offset)
{
    const XmInstrument* ins = Instrument(p, c.instrNum);
    const XmSample* smp = nullptr;
    if (ins) {
        int index = ins->sampleMap[note - 1];
        if (index < int(ins->samples.size())) smp = &ins->samples[size_t(index)];
    }
    if (smp && smp->length > 0) {
        int note0 = note - 1 + smp->relNote;
        if (note0 < 0 || note0 > maxNote0) return; // FT2 does not trigger out-of-range notes
        c.realNote = note0;
        c.relNote = smp->relNote;
        c.finetune = IsExt(c, exFinetune) ? 16 * Lo(c.param) - 128 : smp->finetune;
        c.oldVol = smp->volume;
        c.oldPan = smp->pan;
        c.period = Period(p, note0, c.finetune);
        c.outPeriod = c.period;
    } else {
        smp = nullptr; // an empty instrument or sample plays silence
    }
    c.lastNote = note;
    c.ins = ins;
    c.smp = smp;
    int64_t start = 0;
    if (offset && c.fx == fxOffset) {
        if (c.param) c.offsetMem = c.param;
        start = int64_t(c.offsetMem) * 256;
    }
    StartVoice(c, start);
}

void SetPortaTarget(const XmPlayer* p, XmChannel& c, int note)
{
    int note0 = note - 1 + c.relNote;
    if (note0 < 0 || note0 > maxNote0) return;
    c.portaTarget = Period(p, note0, c.finetune);
    c.lastNote = note;
}

// ---- tick-0 commands ----

void VolumeColumnTick0(XmChannel& c)
{
    int v = c.vol;
    int x = v & 15;
    if (v >= 0x10 && v <= 0x5F) SetVolume(c, v - 0x10, true);
    else if (v >= 0x80 && v <= 0x8F) SetVolume(c, c.volume - x, true);
    else if (v >= 0x90 && v <= 0x9F) SetVolume(c, c.volume + x, true);
    else if (v >= 0xA0 && v <= 0xAF) { if (x) c.vibSpeed = x * 4; }
    else if (v >= 0xB0 && v <= 0xBF) {
        if (x) c.vibDepth = x;
        Vibrato(c, false);
    }
    else if (v >= 0xC0 && v <= 0xCF) c.pan = x * 16;
}

void PatternLoop(XmPlayer* p, XmChannel& c, int x)
{
    if (x == 0) {
        c.loopRow = p->row;
        return;
    }
    if (c.loopCount == 0) c.loopCount = x;
    else c.loopCount--;
    if (c.loopCount > 0) {
        p->breakRow = c.loopRow;
        p->loopJump = true;
    }
}

void MultiRetrigStep(XmPlayer* p, XmChannel& c);

void EffectTick0(XmPlayer* p, XmChannel& c)
{
    int param = c.param;
    int x = Hi(param), y = Lo(param);
    switch (c.fx) {
    case fxPan: c.pan = param; break;
    case fxTremolo: Tremolo(c, false); break;
    case fxVibrato:
        if (x) c.vibSpeed = x * 4;
        if (y) c.vibDepth = y;
        Vibrato(c, false);
        break;
    case fxVibratoVol: Vibrato(c, false); break;
    case fxJump:
        p->positionJump = true;
        p->jumpOrder = param;
        p->breakRow = 0;
        break;
    case fxVolume: SetVolume(c, param > 64 ? 64 : param, true); break;
    case fxBreak: {
        p->patternBreak = true;
        int target = x * 10 + y;
        p->breakRow = target > 63 ? 0 : target;
        break;
    }
    case fxSpeed:
        if (param == 0) break; // FT2 would freeze the row; we ignore it
        if (param < 32) p->speed = param;
        else p->bpm = param;
        break;
    case fxGlobalVol: p->globalVol = param > 64 ? 64 : param; break;
    case fxEnvPos:
        if (c.ins && (c.ins->volEnv.flags & xmEnvOn) && c.ins->volEnv.points)
            SetEnvelopePos(c.volEnv, c.ins->volEnv, param);
        // FT2 moves the panning envelope only when the volume envelope has its sustain flag.
        if (c.ins && (c.ins->volEnv.flags & xmEnvSustain) && (c.ins->panEnv.flags & xmEnvOn) && c.ins->panEnv.points)
            SetEnvelopePos(c.panEnv, c.ins->panEnv, param);
        break;
    case fxRetrig:
        if (x) c.retrigVolMem = x;
        if (y) c.retrigSpeedMem = y;
        // FT2 counts tick 0 too unless the volume column set a nonzero volume: the byte it tests
        // is left holding only a set-volume's value (so other commands and a volume 0 count).
        if (!(c.vol > 0x10 && c.vol <= 0x5F))
            MultiRetrigStep(p, c);
        break;
    case fxExtraFine:
        if (x == 1) {
            if (y) c.xFinePortaUpMem = y;
            SlidePeriod(c, -c.xFinePortaUpMem);
        } else if (x == 2) {
            if (y) c.xFinePortaDownMem = y;
            SlidePeriod(c, c.xFinePortaDownMem);
        }
        break;
    case fxExtended:
        switch (x) {
        case exFinePortaUp:
            if (y) c.finePortaUpMem = y;
            SlidePeriod(c, -4 * c.finePortaUpMem);
            break;
        case exFinePortaDown:
            if (y) c.finePortaDownMem = y;
            SlidePeriod(c, 4 * c.finePortaDownMem);
            break;
        case exGlissando: c.glissando = y != 0; break;
        case exVibWave: c.vibWave = y; break;
        case exLoop: PatternLoop(p, c, y); break;
        case exTremWave: c.tremWave = y; break;
        case exFineVolUp:
            if (y) c.fineVolUpMem = y;
            SetVolume(c, c.volume + c.fineVolUpMem, true);
            break;
        case exFineVolDown:
            if (y) c.fineVolDownMem = y;
            SetVolume(c, c.volume - c.fineVolDownMem, true);
            break;
        case exCut:
            if (y == 0) SetVolume(c, 0, true);
            break;
        case exPatternDelay: p->patternDelay = y; break; // the rightmost one wins
        default: break;
        }
        break;
    default: break;
    }
}

void Tick0Commands(XmPlayer* p, XmChannel& c)
{
    VolumeColumnTick0(c);
    EffectTick0(p, c);
}

// The cell's note and instrument (after a note delay too, with delayed set).
void PlayCell(XmPlayer* p, XmChannel& c)
{
    bool hasInstr = c.instr != 0;
    bool e90 = c.fx == fxExtended && c.param == 0x90;
    if (!e90) {
        if (c.vol >= 0xF0 || c.fx == fxTonePorta || c.fx == fxTonePortaVol) {
            if (c.vol >= 0xF0) {
                if (c.vol & 15) c.portaSpeed = (c.vol & 15) * 64;
            } else if (c.fx == fxTonePorta && c.param) {
                c.portaSpeed = c.param * 4;
            }
            if (c.note == xmKeyOff) KeyOff(c);
            else if (c.note) SetPortaTarget(p, c, c.note);
            if (hasInstr) {
                ResetVolPan(c);
                if (c.note != xmKeyOff) RetriggerSet(c);
            }
            Tick0Commands(p, c);
            return;
        }
        if (c.fx == fxKeyOff && c.param == 0) {
            KeyOff(c);
            if (hasInstr) ResetVolPan(c);
            Tick0Commands(p, c);
            return;
        }
        if (c.note == 0) {
            if (hasInstr) {
                ResetVolPan(c);
                RetriggerSet(c);
            }
            Tick0Commands(p, c);
            return;
        }
    }
    if (c.note == xmKeyOff) {
        KeyOff(c);
    } else {
        int note = c.note ? c.note : c.lastNote;
        if (note) TriggerNote(p, c, note, true);
    }
    if (hasInstr) {
        ResetVolPan(c);
        if (c.note != xmKeyOff) RetriggerSet(c);
    }
    Tick0Commands(p, c);
}

// EDx at its tick: note (or the last one, or key-off), defaults, retrigger set, then only the
// volume column's set-volume or set-panning.
void PlayDelayedCell(XmPlayer* p, XmChannel& c)
{
    if (c.note == xmKeyOff) {
        KeyOff(c);
    } else {
        int note = c.note ? c.note : c.lastNote;
        if (note) TriggerNote(p, c, note, false);
    }
    // A delayed key-off brings back the sample's volume and panning even without an instrument
    // number, as the reference player does (its OffDelay case follows FT2).
    if (c.instr || c.note == xmKeyOff) ResetVolPan(c);
    RetriggerSet(c);
    if (c.vol >= 0x10 && c.vol <= 0x50) SetVolume(c, c.vol - 0x10, true);
    else if (c.vol >= 0xC0 && c.vol <= 0xCF) c.pan = (c.vol & 15) * 16;
}

void ReadCell(XmPlayer* p, XmChannel& c, const XmCell& cell)
{
    bool prevArpeggio = c.fx == fxArpeggio && c.param != 0;
    bool prevVibrato = c.fx == fxVibrato || c.fx == fxVibratoVol;
    if (prevArpeggio || (prevVibrato && cell.fx != fxVibrato && cell.fx != fxVibratoVol)) c.outPeriod = c.period;
    // The reference player brings the volume back the same way when a tremolo ends.
    if (c.fx == fxTremolo && cell.fx != fxTremolo) c.outVol = c.volume;
    c.note = cell.note;
    c.instr = cell.instr;
    c.vol = cell.vol;
    c.fx = cell.fx;
    c.param = cell.param;
    if (cell.instr) c.instrNum = cell.instr;
    if (IsExt(c, exDelay) && Lo(c.param)) return; // the whole cell waits for its tick
    PlayCell(p, c);
}

// ---- other ticks ----

void MultiRetrigStep(XmPlayer* p, XmChannel& c)
{
    if (c.retrigSpeedMem == 0) return;
    if (++c.retrigCounter < c.retrigSpeedMem) return;
    c.retrigCounter = 0;
    int v = c.volume;
    switch (c.retrigVolMem) {
    case 1: v -= 1; break;
    case 2: v -= 2; break;
    case 3: v -= 4; break;
    case 4: v -= 8; break;
    case 5: v -= 16; break;
    case 6: v = (v >> 1) + (v >> 3) + (v >> 4); break;
    case 7: v >>= 1; break;
    case 9: v += 1; break;
    case 10: v += 2; break;
    case 11: v += 4; break;
    case 12: v += 8; break;
    case 13: v += 16; break;
    case 14: v = (v * 3) >> 1; break;
    case 15: v *= 2; break;
    default: break;
    }
    SetVolume(c, v, true);
    if (c.vol >= 0x10 && c.vol <= 0x50) SetVolume(c, c.vol - 0x10, true);
    else if (c.vol >= 0xC0 && c.vol <= 0xCF) c.pan = (c.vol & 15) * 16;
    (void)p;
    StartVoice(c, 0);
}

void Tremor(XmChannel& c)
{
    if (c.param) c.tremorMem = c.param;
    bool on = (c.tremorPos & 0x80) != 0;
    int count = (c.tremorPos & 0x7F) - 1;
    if (count < 0) {
        if (on) {
            on = false;
            count = Lo(c.tremorMem);
        } else {
            on = true;
            count = Hi(c.tremorMem);
        }
    }
    c.tremorPos = (on ? 0x80 : 0) | (count & 0x7F);
    c.outVol = on ? c.volume : 0;
    c.quickRamp = true;
}

void Arpeggio(const XmPlayer* p, XmChannel& c)
{
    int k = p->speed - p->tick;
    int step = k < 16 ? k % 3 : (k == 16 ? 0 : 2);
    if (step == 0) {
        c.outPeriod = c.period;
        return;
    }
    int add = step == 1 ? Hi(c.param) : Lo(c.param);
    int note = NearestNote(p, c, c.period) + add;
    if (note > maxNote0) note = maxNote0;
    c.outPeriod = Period(p, note, c.finetune);
}

void VolumeColumnTick(const XmPlayer* p, XmChannel& c)
{
    int v = c.vol;
    int x = v & 15;
    switch (v >> 4) {
    case 0x6: SetVolume(c, c.volume - x, false); break;
    case 0x7: SetVolume(c, c.volume + x, false); break;
    case 0xB: Vibrato(c); break;
    case 0xD: c.pan = x ? Clamp(c.pan - x, 0, 255) : 0; break;
    case 0xE: c.pan = Clamp(c.pan + x, 0, 255); break;
    case 0xF: TonePorta(p, c); break;
    default: break;
    }
}

void EffectTick(XmPlayer* p, XmChannel& c)
{
    int param = c.param;
    int x = Hi(param), y = Lo(param);
    switch (c.fx) {
    case fxArpeggio:
        if (param) Arpeggio(p, c);
        break;
    case fxPortaUp:
        if (param) c.portaUpMem = param;
        SlidePeriod(c, -4 * c.portaUpMem);
        break;
    case fxPortaDown:
        if (param) c.portaDownMem = param;
        SlidePeriod(c, 4 * c.portaDownMem);
        break;
    case fxTonePorta: TonePorta(p, c); break;
    case fxVibrato:
        if (x) c.vibSpeed = x * 4;
        if (y) c.vibDepth = y;
        Vibrato(c);
        break;
    case fxTonePortaVol:
        TonePorta(p, c);
        VolumeSlide(c, param);
        break;
    case fxVibratoVol:
        Vibrato(c);
        VolumeSlide(c, param);
        break;
    case fxTremolo: Tremolo(c, true); break;
    case fxVolSlide: VolumeSlide(c, param); break;
    case fxGlobalSlide:
        if (param) c.globalSlideMem = param;
        p->globalVol = Clamp(Hi(c.globalSlideMem) ? p->globalVol + Hi(c.globalSlideMem)
                                                   : p->globalVol - Lo(c.globalSlideMem), 0, 64);
        break;
    case fxKeyOff:
        if (p->tick == (param & 31)) KeyOff(c);
        break;
    case fxPanSlide:
        if (param) c.panSlideMem = param;
        c.pan = Clamp(Hi(c.panSlideMem) ? c.pan + Hi(c.panSlideMem) : c.pan - Lo(c.panSlideMem), 0, 255);
        break;
    case fxRetrig: MultiRetrigStep(p, c); break;
    case fxTremor: Tremor(c); break;
    case fxExtended:
        switch (x) {
        case exRetrig:
            if (y && p->tick % y == 0) {
                StartVoice(c, 0);
                RetriggerSet(c);
            }
            break;
        case exCut:
            if (p->tick == y) SetVolume(c, 0, true);
            break;
        case exDelay:
            if (p->tick == y) PlayDelayedCell(p, c);
            break;
        default: break;
        }
        break;
    default: break;
    }
}

// ---- per-tick instrument update ----

void UpdateInstrument(XmPlayer* p, XmChannel& c)
{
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
                    amp = c.autoVibStep; // FT2 stops the sweep at key-off and uses the step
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
            int pos = c.autoVibPos;
            int w;
            switch (ins->vibType) {
            case 1: w = pos < 128 ? -64 : 64; break;
            case 2: w = ((pos / 2 + 64) & 127) - 64; break;
            case 3: w = ((64 - pos / 2) & 127) - 64; break;
            default: w = int(std::lround(64.0 * std::sin(-2.0 * pi * pos / 256.0))); break;
            }
            autoVib = w * amp / 16384;
        }
    }
    float gain = c.outVol / 64.0f * (p->globalVol / 64.0f) * (c.fadeoutVol / 32768.0f) * (envVol / 16384.0f);
    if (ins && ins->mute) gain = 0;
    c.finalGain = gain;
    c.finalVol = int(std::lround(gain * 64.0f));
    int pan = c.pan;
    if (panEnvOn) {
        int centreDistance = 128 - std::abs(pan - 128);
        pan += ((envPan >> 8) - 32) * centreDistance / 32;
        pan = Clamp(pan, 0, 255);
    }
    c.finalPan = pan;
    c.finalPeriod = c.outPeriod ? c.outPeriod + autoVib : 0;
}

// ---- order list ----

void NextRow(XmPlayer* p)
{
    const XmModule* m = p->module;
    if (p->patternDelay > 0) { // repeat the row
        p->patternDelay--;
        p->repeatPass = true;
        return;
    }
    p->repeatPass = false;
    int oldOrder = p->order;
    p->row++;
    if (p->loopJump) {
        p->loopJump = false;
        p->row = p->breakRow; // FT2 leaves breakRow set: the next pattern may start there
    }
    if (p->row >= CurrentPattern(p).rows || p->positionJump || p->patternBreak) {
        p->row = p->breakRow;
        p->breakRow = 0;
        bool back = false;
        if (p->positionJump) {
            p->order = p->jumpOrder;
            back = p->order <= oldOrder;
        } else {
            p->order++;
        }
        if (p->order >= m->songLength) {
            p->order = m->restart;
            back = true;
        }
        p->positionJump = false;
        p->patternBreak = false;
        if (p->row >= CurrentPattern(p).rows) p->row = 0;
        if (back && !p->loop) p->endPending = true;
    }
}

// ---- mixer ----

// Ping-pong: mirror the position at the loop ends until it lies inside; the frame at loopEnd is
// padding equal to the one before, so the wave is flat for a frame at the turn.
void Reflect(XmVoice& v, int64_t& pos, int64_t loopStart, int64_t end)
{
    // Unfold the loop into one cycle of 2·length: forward on [0, length), backward after it. A
    // modulo instead of repeated mirroring keeps huge steps over tiny loops cheap.
    int64_t length = end - loopStart;
    int64_t t = v.backward ? length + (end - pos) : pos - loopStart;
    t %= 2 * length;
    v.backward = t >= length;
    pos = v.backward ? end - (t - length) : loopStart + t;
}

// The sample at 32.32 fixed-point position pos, interpolated linearly between its two neighbours.
inline float SampleAt(const float* __restrict d, int64_t pos)
{
    int64_t index = pos >> 32;
    float frac = float(uint32_t(pos)) * (1.0f / 4294967296.0f);
    float a = d[index];
    return a + (d[index + 1] - a) * frac;
}

// The inner loops: frames n frames from pos, moving by step (negative: backwards), at constant
// gains or ramping. They never cross a loop end; MixVoice cuts the runs there.
int64_t MixRun(const float* __restrict d, int64_t pos, int64_t step, float gl, float gr, float* __restrict out, int n)
{
    for (int k = 0; k < n; k++) {
        float sample = SampleAt(d, pos);
        out[2 * k] += sample * gl;
        out[2 * k + 1] += sample * gr;
        pos += step;
    }
    return pos;
}

int64_t MixRamp(const float* __restrict d, int64_t pos, int64_t step, float& gainL, float& gainR, float dl,
                float dr, float* __restrict out, int n)
{
    float gl = gainL, gr = gainR;
    for (int k = 0; k < n; k++) {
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

void MixVoice(XmVoice& v, float* out, int frames)
{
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
            pos += signedStep * n; // inaudible, but its place still counts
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

void SetTarget(XmVoice& v, float left, float right, int frames)
{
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

bool Audible(const XmVoice& v)
{
    return v.sample && (v.gainL != 0 || v.gainR != 0 || v.targetL != 0 || v.targetR != 0);
}

// Hands one channel's tick results to its voice.
void ApplyChannel(XmPlayer* p, int index, int tickFrames)
{
    XmChannel& c = p->ch[index];
    XmVoice& v = p->voice[index];
    if (c.stop || c.trigger) {
        if (Audible(v)) { // the old sound fades out on the spare voice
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
    SetTarget(v, left, right, c.quickRamp || c.trigger ? p->rampFrames : tickFrames);
    c.trigger = false;
    c.stop = false;
    c.quickRamp = false;
}

void RunTick(XmPlayer* p)
{
    const XmModule* m = p->module;
    int order = p->order, row = p->row, tick = p->tick;
    if (tick == 0 && !p->repeatPass) {
        const XmPattern& pat = CurrentPattern(p);
        const XmCell* cells = &pat.cells[size_t(p->row) * size_t(&pat == &emptyPattern ? xmMaxChannels : m->channels)];
        p->patternDelay = 0;
        for (int i = 0; i < m->channels; i++) {
            ReadCell(p, p->ch[i], cells[i]);
            UpdateInstrument(p, p->ch[i]);
        }
    } else {
        for (int i = 0; i < m->channels; i++) {
            VolumeColumnTick(p, p->ch[i]);
            EffectTick(p, p->ch[i]);
            UpdateInstrument(p, p->ch[i]);
        }
    }
    // The frame count of this tick follows a BPM change made in it.
    int frames = XmFramesPerTick(p);
    for (int i = 0; i < m->channels; i++) {
        ApplyChannel(p, i, frames);
        if (p->trace) {
            const XmChannel& c = p->ch[i];
            const XmVoice& v = p->voice[i];
            XmTraceLine line{order, row, tick, i, c.lastNote, c.instrNum, v.sample ? c.finalPeriod : 0,
                             c.finalVol, c.finalPan, v.sample ? int64_t(v.pos >> 32) : -1};
            p->trace(line, p->traceUser);
        }
    }
    p->framesLeft = frames;
    p->tick++;
    if (p->tick >= p->speed) {
        p->tick = 0;
        NextRow(p);
    }
}

} // namespace

void XmPlayerStart(XmPlayer* player, const XmModule* module, uint32_t rate, bool loop)
{
    XmTraceFn trace = player->trace;
    void* traceUser = player->traceUser;
    *player = XmPlayer{};
    player->trace = trace;
    player->traceUser = traceUser;
    player->module = module;
    player->rate = rate ? rate : 44100;
    player->loop = loop;
    player->speed = module->speed;
    player->bpm = module->bpm;
    player->rampFrames = int(player->rate / 200);
}

int XmFramesPerTick(const XmPlayer* player)
{
    return int(player->rate * 5 / (uint32_t(player->bpm) * 2));
}

uint32_t XmMixAdd(XmPlayer* p, float* out, uint32_t frames)
{
    if (!p->module) return 0;
    uint32_t done = 0;
    while (done < frames) {
        if (p->framesLeft == 0) {
            if (p->ended) break;
            if (p->endPending) {
                p->ended = true;
                break;
            }
            RunTick(p);
        }
        int n = int(frames - done) < p->framesLeft ? int(frames - done) : p->framesLeft;
        for (int i = 0; i < p->module->channels; i++) {
            MixVoice(p->voice[i], out + 2 * done, n);
            XmVoice& f = p->fade[i];
            if (f.sample) {
                MixVoice(f, out + 2 * done, n);
                if (f.rampFrames == 0) f.sample = nullptr;
            }
        }
        done += uint32_t(n);
        p->framesLeft -= n;
    }
    return done;
}

uint32_t XmRender16(XmPlayer* p, int16_t* out, uint32_t frames)
{
    constexpr uint32_t chunk = 1024;
    float mix[chunk * 2];
    uint32_t produced = 0;
    for (uint32_t at = 0; at < frames; at += chunk) {
        uint32_t n = frames - at < chunk ? frames - at : chunk;
        for (uint32_t i = 0; i < 2 * n; i++) mix[i] = 0.0f;
        uint32_t got = XmMixAdd(p, mix, n);
        produced += got;
        int16_t* dst = out + 2 * size_t(at);
        for (size_t i = 0; i < 2 * size_t(n); i++) dst[i] = XmToS16(mix[i]);
        if (got < n) {
            for (uint32_t i = 2 * (at + n); i < 2 * frames; i++) out[i] = 0;
            break;
        }
    }
    return produced;
}
