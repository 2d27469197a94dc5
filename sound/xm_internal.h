// What the replayer's parts share: the row and effect logic of a channel (xm_channel.cpp), periods
// and oscillators (xm_pitch.cpp), envelopes and the per-tick instrument update (xm_envelope.cpp) and
// the mixer (xm_mixer.cpp), driven tick by tick from xm_player.cpp.
#pragma once

#include <cstdint>

#include "sound/xm_effects.h"
#include "sound/xm_player.h"

namespace xmplay {

constexpr int minPeriod = 1;
constexpr int maxPeriod = 31999;
constexpr int maxNote0 = 118;

// Directions of the tone portamento ("up" in pitch: the period falls); none before a target.
enum XmPortaDir : uint8_t { portaNone, portaDown, portaUp };

inline int Clamp(int v, int lo, int hi) { return v < lo ? lo : (v > hi ? hi : v); }
inline int Hi(int param) { return param >> 4; }
inline int Lo(int param) { return param & 15; }
inline bool IsExt(const XmChannel& c, int sub) { return c.fx == fxExtended && Hi(c.param) == sub; }

// Stands in for a pattern the order list names but the module does not have.
extern const XmPattern emptyPattern;
const XmPattern& CurrentPattern(const XmPlayer* p);

// Song end: records the state of the row about to play; true when it was reached before.
bool Revisited(XmVisited& visited, int order, int row, const XmChannel* channels, int count);

// Pitch.
int Period(const XmPlayer* p, int note0, int finetune);
double Frequency(const XmPlayer* p, int period);
int NearestNote(const XmPlayer* p, const XmChannel& c, int period);
int LfoValue(int wave, int pos, int rampPos);
int AutoVibratoValue(int type, int pos);

// Envelopes and the instrument's per-tick update.
void ResetEnvelope(XmEnvState& e, const XmEnvelope& env);
void SetEnvelopePos(XmEnvState& e, const XmEnvelope& env, int pos);
void UpdateInstrument(XmPlayer* p, XmChannel& c);

// Row and effect logic.
void ReadCell(XmPlayer* p, XmChannel& c, const XmCell& cell);
void VolumeColumnTick(const XmPlayer* p, XmChannel& c);
void EffectTick(XmPlayer* p, XmChannel& c);

// Mixer.
void ApplyChannel(XmPlayer* p, int index, int tickFrames);
void MixVoice(XmVoice& v, float* out, int frames);

}  // namespace xmplay
