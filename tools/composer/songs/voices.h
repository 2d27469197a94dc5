// Ready-made instruments shared by the songs: each wraps a synthesized wave with its tuning,
// loop and envelope.
#pragma once

#include "tools/composer/synth.h"
#include "tools/composer/xm.h"

#include <string>
#include <vector>

namespace composer {

constexpr double drumRate = 2 * baseRate;  // one-shots rendered at this rate play back on C-4
constexpr int drumRelativeNote = 12;
constexpr double hatRate = 4 * baseRate;
constexpr int hatRelativeNote = 24;

// A one-shot sample rendered at `rate` (drumRate or hatRate).
Instrument OneShot(const std::string& name, const std::vector<double>& wave, double peak, bool hat, int volume,
                   int panning);

// A looped single cycle (or several cycles) tuned so that pattern notes sound at their pitch.
// `cycleLength` is the length of one period of the pattern's note in frames (a power of two).
Instrument Looped(const std::string& name, const std::vector<double>& wave, int cycleLength, double peak, int volume,
                  int panning, bool sixteenBit = false);

// Envelope shapes (x in ticks, y 0..64); sustain on the given point.
void Envelope(Instrument& ins, const std::vector<EnvelopePoint>& points, int sustainPoint, int fadeout);

// Scales every instrument's default volume and every volume-column volume by `gain`
// (clamped to 64): the song's master level, set by ear and by the renders' peak.
void MixLevel(Module& module, double gain);

// Repeats a single cycle so the loop holds `copies` periods (smoother playback at low notes
// costs nothing in pitch).
std::vector<double> Repeat(const std::vector<double>& cycle, int copies);

}  // namespace composer
