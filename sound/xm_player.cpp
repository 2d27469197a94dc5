// XM replayer. The tick processing follows FastTracker 2: channels are handled strictly from
// left to right and each is finished (cell, effects, envelopes, final volume) before the next.
// The mixer runs each tick's changes from the tick's first frame.
#include "sound/xm_player.h"

#include <cmath>
#include <cstdlib>

#include "sound/xm_internal.h"

namespace xmplay {

const XmPattern emptyPattern = {64, std::vector<XmCell>(size_t(64) * xmMaxChannels)};

const XmPattern& CurrentPattern(const XmPlayer* p) {
    int index = p->module->orders[p->order];
    if (index >= int(p->module->patterns.size())) return emptyPattern;
    return p->module->patterns[size_t(index)];
}

}  // namespace xmplay

using namespace xmplay;

namespace {

// ---- order list ----

void NextRow(XmPlayer* p) {
    const XmModule* m = p->module;
    if (p->patternDelay > 0) {  // repeat the row
        p->patternDelay--;
        p->repeatPass = true;
        return;
    }
    p->repeatPass = false;
    p->row++;
    if (p->loopJump) {
        p->loopJump = false;
        p->row = p->breakRow;  // FT2 leaves breakRow set: the next pattern may start there
    }
    if (p->row >= CurrentPattern(p).rows || p->positionJump || p->patternBreak) {
        p->row = p->breakRow;
        p->breakRow = 0;
        p->order = p->positionJump ? p->jumpOrder : p->order + 1;
        if (p->order >= m->songLength) p->order = m->restart;
        p->positionJump = false;
        p->patternBreak = false;
        if (p->row >= CurrentPattern(p).rows) p->row = 0;
    }
    if (!p->loop && Revisited(p->visited, p->order, p->row, p->ch, m->channels)) p->endPending = true;
}

void RunTick(XmPlayer* p) {
    const XmModule* m = p->module;
    int order = p->order, row = p->row, tick = p->tick;
    if (tick == 0 && !p->repeatPass) {
        const XmPattern& pat = CurrentPattern(p);
        const XmCell* cells = &pat.cells[size_t(p->row) * size_t(&pat == &emptyPattern ? xmMaxChannels : m->channels)];
        p->patternDelay = 0;
        p->rowTick = 0;
        for (int i = 0; i < m->channels; i++) ReadCell(p, p->ch[i], cells[i]);
    } else {
        for (int i = 0; i < m->channels; i++) {
            VolumeColumnTick(p, p->ch[i]);
            EffectTick(p, p->ch[i]);
        }
    }
    // Every channel hears a global volume change on the tick it is made, and at once, not ramped
    // over the tick (the reference player scales the whole mix by it).
    bool globalChanged = p->globalVol != p->mixedGlobalVol;
    p->mixedGlobalVol = p->globalVol;
    for (int i = 0; i < m->channels; i++) {
        if (globalChanged) p->ch[i].quickRamp = true;
        UpdateInstrument(p, p->ch[i]);
    }
    // The frame count of this tick follows a BPM change made in it.
    int frames = XmFramesPerTick(p);
    for (int i = 0; i < m->channels; i++) {
        ApplyChannel(p, i, frames);
        if (p->trace) {
            const XmChannel& c = p->ch[i];
            const XmVoice& v = p->voice[i];
            XmTraceLine line{order,
                             row,
                             tick,
                             i,
                             c.lastNote,
                             c.instrNum,
                             v.sample ? c.finalPeriod : 0,
                             c.finalVol,
                             c.finalPan,
                             v.sample ? int64_t(v.pos >> 32) : -1};
            p->trace(line, p->traceUser);
        }
    }
    p->framesLeft = frames;
    p->tick++;
    p->rowTick++;
    if (p->tick >= p->speed) {
        p->tick = 0;
        NextRow(p);
    }
}

}  // namespace

void XmPlayerStart(XmPlayer* player, const XmModule* module, uint32_t rate, bool loop) {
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
    if (!loop) Revisited(player->visited, 0, 0, player->ch, module->channels);
}

int XmFramesPerTick(const XmPlayer* player) { return int(player->rate * 5 / (uint32_t(player->bpm) * 2)); }

uint32_t XmMixAdd(XmPlayer* p, float* out, uint32_t frames) {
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

uint32_t XmRender16(XmPlayer* p, int16_t* out, uint32_t frames) {
    constexpr uint32_t chunk = 1024;
    float mix[chunk * 2];
    uint32_t produced = 0;
    for (uint32_t at = 0; at < frames; at += chunk) {
        uint32_t n = frames - at < chunk ? frames - at : chunk;
        for (uint32_t i = 0; i < 2 * n; i++) mix[i] = 0.0f;
        uint32_t got = XmMixAdd(p, mix, n);
        produced += got;
        int16_t* dst = out + 2 * size_t(at);
        XmToS16Block(mix, dst, 2 * size_t(n));
        if (got < n) {
            for (uint32_t i = 2 * (at + n); i < 2 * frames; i++) out[i] = 0;
            break;
        }
    }
    return produced;
}
