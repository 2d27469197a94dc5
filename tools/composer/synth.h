// Sample synthesis for the tunes. Only + - * / on doubles and our own sine, so the output is
// the same on every host regardless of its maths library.
#pragma once

#include <cstdint>
#include <vector>

namespace composer {

// Frame rate at which pattern note C-4 plays a sample with relative note 0.
constexpr double baseRate = 8363.0;

double Sine(double cycles);  // sin(2*pi*cycles)

// Deterministic white noise in -1..1.
struct Noise {
    uint32_t state;
    explicit Noise(uint32_t seed) : state(seed ? seed : 1) {}
    double Next();
};

// Converts -1..1 values to frames at the given peak (0..1), saturating.
std::vector<int16_t> ToFrames(const std::vector<double>& wave, double peak);
// Scales so that the largest magnitude becomes 1.
void Normalize(std::vector<double>& wave);

// Adds `sound` times `gain` into `mix` from frame `at` (the mix grows as needed).
void MixInto(std::vector<double>& mix, const std::vector<double>& sound, int at, double gain);

// One cycle of `length` frames built from harmonics: amplitude[k-1] for harmonic k.
std::vector<double> Additive(int length, const std::vector<double>& amplitudes);
// Band-limited single cycles.
std::vector<double> SawCycle(int length, int harmonics, double brightness);
std::vector<double> SquareCycle(int length, int harmonics, double brightness);
std::vector<double> PulseCycle(int length, int harmonics, double width);
std::vector<double> TriangleCycle(int length, int harmonics);

// A looping chord: each tone is `cycles[i]` periods in `length` frames, with a few harmonics.
std::vector<double> ChordLoop(int length, const std::vector<int>& cycles, int harmonics);

// Drums at `rate` frames per second.
std::vector<double> Kick(double rate, double seconds, double startHz, double endHz, double drop, double click);
std::vector<double> Snare(double rate, double seconds, double toneHz, double noiseMix, uint32_t seed);
std::vector<double> Hat(double rate, double seconds, double decay, uint32_t seed);
std::vector<double> Clap(double rate, double seconds, uint32_t seed);
std::vector<double> Tom(double rate, double seconds, double startHz, double endHz);
std::vector<double> Metal(double rate, double seconds, double hz, uint32_t seed);  // anvil-like clank

// One-shot pitched sounds at `rate`, fundamental `hz`.
std::vector<double> Mallet(double rate, double seconds, double hz, double hardness);
std::vector<double> Pluck(double rate, double seconds, double hz, double damping, uint32_t seed);

// Relative note that makes a single cycle of `length` frames sound at the pattern's pitch
// (32 frames at C-4 is 261.3 Hz, the XM C-4).
int CycleRelativeNote(int length);

}  // namespace composer
