#include "sound/xm_player.h"

void XmPlayerStart(XmPlayer* player, const XmModule* module, uint32_t rate, bool loop)
{
    *player = XmPlayer{};
    player->module = module;
    player->rate = rate;
    player->loop = loop;
}

uint32_t XmMixAdd(XmPlayer*, float*, uint32_t frames) { return frames; }

uint32_t XmRender16(XmPlayer*, int16_t* out, uint32_t frames)
{
    for (uint32_t i = 0; i < 2 * frames; i++) out[i] = 0;
    return frames;
}

int XmFramesPerTick(const XmPlayer* player) { return int(player->rate * 5 / (uint32_t(player->bpm) * 2)); }
