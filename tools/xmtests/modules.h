// The test modules for comparing our replayer with a reference player: one small module per
// effect family, each a few seconds long.
#pragma once

#include <string>
#include <vector>

#include "tools/xmtests/xmwrite.h"

namespace xmtests {

struct NamedModule {
    std::string name;  // file name without ".xm"
    Module module;
};

std::vector<NamedModule> EffectModules();

// Envelopes, fadeout, key-off, tremor and Lxx (modules_envelopes.cpp).
std::vector<NamedModule> EnvelopeModules();
// The song's flow, song end and mix level (modules_flow.cpp).
std::vector<NamedModule> FlowModules();

// Notes and instruments: note delay, invalid instruments, the note range, porta targets, offsets.
std::vector<NamedModule> NoteModules();

// Effects the randomized comparison found: memories, slides, retrigger and speed (modules_fx.cpp).
std::vector<NamedModule> FxModules();
// Pitch effects the randomized comparison found: tone portamento, glissando, finetune,
// auto-vibrato and the Amiga table (modules_pitch.cpp).
std::vector<NamedModule> PitchModules();
// What whole songs by other trackers hold: many samples per instrument, empty patterns.
std::vector<NamedModule> SongModules();
// Tick timing: retrigger counting, speed changes, pattern delay, the LFOs (modules_timing.cpp).
std::vector<NamedModule> TimingModules();

}  // namespace xmtests
