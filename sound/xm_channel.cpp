// The row and effect logic of one channel, as FastTracker 2 runs it: reading a cell, the note,
// instrument and volume-column handling of tick 0, and the effects of every tick.
#include <cstdlib>

#include "sound/xm_internal.h"

namespace xmplay {

namespace {

const XmInstrument* Instrument(const XmPlayer* p, int number) {
    if (number < 1 || number > int(p->module->instruments.size())) return nullptr;
    return &p->module->instruments[size_t(number - 1)];
}

// ---- volume and envelope helpers ----

void SetVolume(XmChannel& c, int volume, bool quick) {
    c.volume = Clamp(volume, 0, 64);
    c.outVol = c.volume;
    if (quick) c.quickRamp = true;
}

void ResetVolPan(XmChannel& c) {
    SetVolume(c, c.oldVol, true);
    c.pan = c.oldPan;
}

// FT2's "trigger instrument": what an instrument number (or a retrigger) restarts.
void RetriggerSet(XmChannel& c) {
    if (!(c.vibWave & 4)) c.vibPos = 0;
    if (!(c.tremWave & 4)) c.tremPos = 0;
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

void KeyOff(XmChannel& c) {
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

// ---- pitch helpers ----

void SlidePeriod(XmChannel& c, int delta) {
    c.period = Clamp(c.period + delta, minPeriod, maxPeriod);
    c.outPeriod = c.period;
}

// The slide keeps the direction it had when the target was set; having reached the target it
// only slides down in pitch, so a period that later went past it snaps back. A target equal to the
// period sets no direction: the slide then simply heads for the target.
void TonePorta(const XmPlayer* p, XmChannel& c) {
    if (c.portaTarget == 0 || c.period == 0) return;
    int dir = c.portaDir;
    if (dir == portaNone) {
        if (c.period == c.portaTarget) return;
        dir = c.period > c.portaTarget ? portaUp : portaDown;
    }
    bool up = dir == portaUp;
    c.period += up ? -c.portaSpeed : c.portaSpeed;
    if (up ? c.period <= c.portaTarget : c.period >= c.portaTarget) {
        c.period = c.portaTarget;
        c.portaDir = portaDown;
    }
    c.outPeriod = c.glissando ? Period(p, NearestNote(p, c, c.period), c.finetune) : c.period;
}

// Like the tremolo, tick 0 applies the vibrato at its current position without moving it (the
// reference player's timing); the other ticks apply it and advance.
void Vibrato(XmChannel& c, bool advance = true) {
    int offset = LfoValue(c.vibWave, c.vibPos, c.vibPos) * c.vibDepth >> 5;
    c.outPeriod = c.vibPos < 128 ? c.period + offset : c.period - offset;
    if (advance) c.vibPos = (c.vibPos + c.vibSpeed) & 255;
}

// Tick 0 applies the tremolo at its current position without moving it, as the reference player
// does; the other ticks apply it and advance.
void Tremolo(XmChannel& c, bool advance) {
    int x = Hi(c.param), y = Lo(c.param);
    if (x) c.tremSpeed = x * 4;
    if (y) c.tremDepth = y;
    // FT2 decides the ramp's half from the vibrato position.
    int delta = LfoValue(c.tremWave, c.tremPos, c.vibPos) * c.tremDepth >> 6;
    c.outVol = c.tremPos < 128 ? Clamp(c.volume + delta, 0, 64) : Clamp(c.volume - delta, 0, 64);
    if (advance) c.tremPos = (c.tremPos + c.tremSpeed) & 255;
}

void VolumeSlide(XmChannel& c, int param) {
    if (param) c.volSlideMem = param;
    int m = c.volSlideMem;
    SetVolume(c, Hi(m) ? c.volume + Hi(m) : c.volume - Lo(m), false);
}

// ---- note triggering ----

// Starts the voice from frame start (silences it when start lies at or past the end).
void StartVoice(XmChannel& c, int64_t start) {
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

// What FT2 plays for a sample slot the module has no header for, and for an instrument number
// past the module's instruments: an empty sample (the note is cut) at volume 0, centre panning.
const XmSample noSample = [] {
    XmSample s;
    s.volume = 0;
    return s;
}();

const XmSample* MappedSample(const XmInstrument* ins, int note) {
    if (!ins) return &noSample;
    size_t index = ins->sampleMap[note - 1];
    return index < ins->samples.size() ? &ins->samples[index] : &noSample;
}

// A note 1..96 with the current instrument number; offset: apply 9xx.
void TriggerNote(XmPlayer* p, XmChannel& c, int note, bool offset) {
    c.lastNote = note;  // remembered for a later delay even when it does not play
    // FT2 takes the instrument before it checks the note's range: a note outside the range plays
    // nothing and leaves the sample as it is, yet fadeout, envelopes and auto-vibrato follow the
    // new instrument from then on.
    c.ins = Instrument(p, c.instrNum);
    const XmSample* smp = MappedSample(c.ins, note);
    int note0 = note - 1 + smp->relNote;
    if (note0 < -1 || note0 > maxNote0) return;
    c.smp = smp;
    c.relNote = smp->relNote;
    c.oldVol = smp->volume;
    c.oldPan = smp->pan;
    c.finetune = IsExt(c, exFinetune) ? 16 * Lo(c.param) - 128 : smp->finetune;
    if (note0 >= 0) {  // one below the range restarts the sample at the pitch it had
        c.period = Period(p, note0, c.finetune);
        c.outPeriod = c.period;
    }
    int64_t start = 0;
    if (offset && c.fx == fxOffset) {
        if (c.param) c.offsetMem = c.param;
        start = int64_t(c.offsetMem) * 256;
    }
    StartVoice(c, start);  // an empty sample plays silence
}

void SetPortaTarget(const XmPlayer* p, XmChannel& c, int note) {
    // On a channel that has played no note there is no pitch to slide from: the reference player
    // sets no target then, so a later slide without a note leaves the next note where it is.
    if (!c.smp) return;
    int note0 = note - 1 + c.relNote;
    if (note0 < 0 || note0 > maxNote0) return;  // target and direction stay as they were
    c.portaTarget = Period(p, note0, c.finetune);
    c.portaDir = c.portaTarget == c.period ? portaNone : (c.portaTarget > c.period ? portaDown : portaUp);
    c.lastNote = note;
}

// ---- tick-0 commands ----

void VolumeColumnTick0(XmChannel& c) {
    int v = c.vol;
    int x = v & 15;
    if (v >= 0x10 && v <= 0x5F) SetVolume(c, v - 0x10, true);
    // The fine slides share EBx's and EAx's memories, which a 0 neither uses nor changes.
    else if (v >= 0x81 && v <= 0x8F)
        SetVolume(c, c.volume - (c.fineVolDownMem = x), true);
    else if (v >= 0x91 && v <= 0x9F)
        SetVolume(c, c.volume + (c.fineVolUpMem = x), true);
    else if (v >= 0xA0 && v <= 0xAF) {
        if (x) c.vibSpeed = x * 4;
    } else if (v >= 0xB0 && v <= 0xBF) {
        if (x) c.vibDepth = x;
        Vibrato(c, false);
    } else if (v >= 0xC0 && v <= 0xCF)
        c.pan = x * 16;
}

void PatternLoop(XmPlayer* p, XmChannel& c, int x) {
    if (x == 0) {
        c.loopRow = p->row;
        return;
    }
    if (c.loopCount == 0)
        c.loopCount = x;
    else
        c.loopCount--;
    if (c.loopCount > 0) {
        // A position jump earlier on the row keeps its row 0 (the reference player's FT2 mode);
        // a pattern break's row is overridden.
        if (!p->positionJump) p->breakRow = c.loopRow;
        p->loopJump = true;
    }
}

void MultiRetrigStep(XmPlayer* p, XmChannel& c);

void EffectTick0(XmPlayer* p, XmChannel& c) {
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
            if (param == 0) break;  // FT2 would freeze the row; we ignore it
            if (param < 32)
                p->speed = param;
            else
                p->bpm = param;
            break;
        case fxGlobalVol: p->globalVol = param > 64 ? 64 : param; break;
        case fxEnvPos:
            if (c.ins && (c.ins->volEnv.flags & xmEnvOn) && c.ins->volEnv.points)
                SetEnvelopePos(c.volEnv, c.ins->volEnv, param);
            // FT2 moves the panning envelope only when the volume envelope has its sustain flag.
            if (c.ins && (c.ins->volEnv.flags & xmEnvSustain) && (c.ins->panEnv.flags & xmEnvOn) &&
                c.ins->panEnv.points)
                SetEnvelopePos(c.panEnv, c.ins->panEnv, param);
            break;
        case fxRetrig:
            if (x) c.retrigVolMem = x;
            if (y) c.retrigSpeedMem = y;
            if (c.instr) c.retrigCounter = 0;  // an instrument number elsewhere leaves the count running
            // FT2 counts tick 0 too unless the volume column set a nonzero volume: the byte it tests
            // is left holding only a set-volume's value (so other commands and a volume 0 count).
            if (!(c.vol > 0x10 && c.vol <= 0x5F)) MultiRetrigStep(p, c);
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
                case exPatternDelay: p->patternDelay = y; break;  // the rightmost one wins
                default: break;
            }
            break;
        default: break;
    }
}

void Tick0Commands(XmPlayer* p, XmChannel& c) {
    VolumeColumnTick0(c);
    EffectTick0(p, c);
}

// A channel that has played no note yet takes the volume and panning an instrument number brings
// back from the instrument's own sample (the reference player's FT2 mode), not from the channel's
// initial silence; a tone portamento or a bare instrument number then leaves a later note audible.
void FirstInstrumentDefaults(const XmPlayer* p, XmChannel& c) {
    int note = c.note >= 1 && c.note <= 96 ? c.note : (c.lastNote ? c.lastNote : 1);
    const XmSample* smp = MappedSample(Instrument(p, c.instrNum), note);
    c.oldVol = smp->volume;
    c.oldPan = smp->pan;
}

// The cell's note and instrument (after a note delay too, with delayed set).
void PlayCell(XmPlayer* p, XmChannel& c) {
    bool hasInstr = c.instr != 0;
    if (hasInstr && !c.smp) FirstInstrumentDefaults(p, c);
    bool e90 = c.fx == fxExtended && c.param == 0x90;
    if (e90) c.retrigCounter = 0;  // a note retrigger restarts the multi retrig count
    if (!e90) {
        if (c.vol >= 0xF0 || c.fx == fxTonePorta || c.fx == fxTonePortaVol) {
            if (c.vol >= 0xF0) {
                if (c.vol & 15) c.portaSpeed = (c.vol & 15) * 64;
            } else if (c.fx == fxTonePorta && c.param) {
                c.portaSpeed = c.param * 4;
            }
            if (c.note == xmKeyOff)
                KeyOff(c);
            else if (c.note)
                SetPortaTarget(p, c, c.note);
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
void PlayDelayedCell(XmPlayer* p, XmChannel& c) {
    if (c.note == xmKeyOff) {
        // Without an instrument number the reference player brings back the sample's volume and
        // panning before the key-off, which then still cuts a note that has no volume envelope.
        if (!c.instr) ResetVolPan(c);
        KeyOff(c);
    } else {
        int note = c.note ? c.note : c.lastNote;
        if (note) TriggerNote(p, c, note, false);
    }
    if (c.instr) ResetVolPan(c);
    RetriggerSet(c);
    if (c.vol >= 0x10 && c.vol <= 0x50)
        SetVolume(c, c.vol - 0x10, true);
    else if (c.vol >= 0xC0 && c.vol <= 0xCF)
        c.pan = (c.vol & 15) * 16;
}

// ---- other ticks ----

void MultiRetrigStep(XmPlayer* p, XmChannel& c) {
    // Without a speed ever set FT2 retriggers on every tick.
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
    if (c.vol >= 0x10 && c.vol <= 0x50)
        SetVolume(c, c.vol - 0x10, true);
    else if (c.vol >= 0xC0 && c.vol <= 0xCF)
        c.pan = (c.vol & 15) * 16;
    (void)p;
    StartVoice(c, 0);
}

void Tremor(XmChannel& c) {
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

void Arpeggio(const XmPlayer* p, XmChannel& c) {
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

}  // namespace

void ReadCell(XmPlayer* p, XmChannel& c, const XmCell& cell) {
    bool prevArpeggio = c.fx == fxArpeggio && c.param != 0;
    // A vibrato of either column that does not go on leaves the base pitch to this row (the
    // reference player; volume-column Vx included).
    bool prevVibrato = c.fx == fxVibrato || c.fx == fxVibratoVol || (c.vol >> 4) == 0xB;
    bool vibrato = cell.fx == fxVibrato || cell.fx == fxVibratoVol || (cell.vol >> 4) == 0xB;
    if (prevArpeggio || (prevVibrato && !vibrato)) c.outPeriod = c.period;
    // The reference player brings the volume back the same way when a tremolo ends.
    if (c.fx == fxTremolo && cell.fx != fxTremolo) c.outVol = c.volume;
    c.note = cell.note;
    c.instr = cell.instr;
    c.vol = cell.vol;
    c.fx = cell.fx;
    c.param = cell.param;
    if (cell.instr) c.instrNum = cell.instr;
    if (IsExt(c, exDelay) && Lo(c.param)) return;  // the whole cell waits for its tick
    PlayCell(p, c);
}

void VolumeColumnTick(const XmPlayer* p, XmChannel& c) {
    int v = c.vol;
    int x = v & 15;
    switch (v >> 4) {
        // The slides leave their speed in the memory of Axy (a 0 leaves it as it was).
        case 0x6:
            if (x) c.volSlideMem = x;
            SetVolume(c, c.volume - x, false);
            break;
        case 0x7:
            if (x) c.volSlideMem = x << 4;
            SetVolume(c, c.volume + x, false);
            break;
        case 0xB: Vibrato(c); break;
        case 0xD: c.pan = x ? Clamp(c.pan - x, 0, 255) : 0; break;
        case 0xE: c.pan = Clamp(c.pan + x, 0, 255); break;
        case 0xF: TonePorta(p, c); break;
        default: break;
    }
}

void EffectTick(XmPlayer* p, XmChannel& c) {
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
            p->globalVol =
                Clamp(Hi(c.globalSlideMem) ? p->globalVol + Hi(c.globalSlideMem) : p->globalVol - Lo(c.globalSlideMem),
                      0, 64);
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
                    // The reference player counts on through the repeat passes of a delayed row.
                    if (y && p->rowTick % y == 0) {
                        StartVoice(c, 0);
                        RetriggerSet(c);
                        c.retrigCounter = 0;  // as E90 does
                    }
                    break;
                case exCut:
                    if (p->tick == y) SetVolume(c, 0, true);
                    break;
                case exDelay:  // ED0 played its cell on tick 0; the repeat passes do not play it again
                    if (y && p->tick == y) PlayDelayedCell(p, c);
                    break;
                default: break;
            }
            break;
        default: break;
    }
}

}  // namespace xmplay
