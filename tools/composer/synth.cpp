#include "tools/composer/synth.h"

#include <cstdlib>

namespace composer {

namespace {

constexpr double pi = 3.14159265358979323846;

double Clamp(double v, double lo, double hi) { return v < lo ? lo : (v > hi ? hi : v); }

// One-pole filters, coefficient a in 0..1 (larger = faster).
struct LowPass {
    double a;
    double y = 0;
    double Run(double x) {
        y += a * (x - y);
        return y;
    }
};

}  // namespace

double Sine(double cycles) {
    // Reduce to -0.5..0.5 cycles, then to -0.25..0.25 by symmetry, then a Taylor series.
    double c = cycles - static_cast<double>(static_cast<long long>(cycles));
    if (c > 0.5) c -= 1.0;
    if (c < -0.5) c += 1.0;
    if (c > 0.25) c = 0.5 - c;
    if (c < -0.25) c = -0.5 - c;
    const double x = 2.0 * pi * c;
    const double x2 = x * x;
    double term = x;
    double sum = x;
    for (int n = 1; n <= 9; ++n) {
        term *= -x2 / ((2.0 * n) * (2.0 * n + 1.0));
        sum += term;
    }
    return sum;
}

double Noise::Next() {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    return static_cast<double>(state) / 2147483648.0 - 1.0;
}

std::vector<int16_t> ToFrames(const std::vector<double>& wave, double peak) {
    std::vector<int16_t> frames;
    frames.reserve(wave.size());
    for (double v : wave) {
        const double s = Clamp(v * peak, -1.0, 1.0) * 32767.0;
        frames.push_back(static_cast<int16_t>(s < 0 ? s - 0.5 : s + 0.5));
    }
    return frames;
}

void Normalize(std::vector<double>& wave) {
    double most = 0;
    for (double v : wave) most = v < 0 ? (-v > most ? -v : most) : (v > most ? v : most);
    if (most > 0)
        for (double& v : wave) v /= most;
}

void MixInto(std::vector<double>& mix, const std::vector<double>& sound, int at, double gain) {
    if (mix.size() < at + sound.size()) mix.resize(at + sound.size(), 0.0);
    for (size_t i = 0; i < sound.size(); ++i) mix[at + i] += sound[i] * gain;
}

std::vector<double> Additive(int length, const std::vector<double>& amplitudes) {
    std::vector<double> wave(length, 0.0);
    for (int i = 0; i < length; ++i) {
        const double t = static_cast<double>(i) / length;
        for (size_t k = 0; k < amplitudes.size(); ++k)
            if (amplitudes[k] != 0.0) wave[i] += amplitudes[k] * Sine(t * static_cast<double>(k + 1));
    }
    Normalize(wave);
    return wave;
}

std::vector<double> SawCycle(int length, int harmonics, double brightness) {
    std::vector<double> amp;
    double roll = 1.0;
    for (int k = 1; k <= harmonics; ++k) {
        amp.push_back(roll / k);
        roll *= brightness;
    }
    return Additive(length, amp);
}

std::vector<double> SquareCycle(int length, int harmonics, double brightness) {
    std::vector<double> amp;
    double roll = 1.0;
    for (int k = 1; k <= harmonics; ++k) {
        amp.push_back(k % 2 ? roll / k : 0.0);
        roll *= brightness;
    }
    return Additive(length, amp);
}

std::vector<double> PulseCycle(int length, int harmonics, double width) {
    // Harmonic k of a pulse of duty `width`: sin(pi k w) / k, phase-aligned as cosines
    // shifted to sines by a quarter cycle offset in time.
    std::vector<double> wave(length, 0.0);
    for (int i = 0; i < length; ++i) {
        const double t = static_cast<double>(i) / length;
        for (int k = 1; k <= harmonics; ++k) {
            const double a = Sine(0.5 * k * width) / k;
            wave[i] += a * Sine(k * (t - 0.5 * width) + 0.25);
        }
    }
    double mean = 0;
    for (double v : wave) mean += v;
    mean /= length;
    for (double& v : wave) v -= mean;
    Normalize(wave);
    return wave;
}

std::vector<double> TriangleCycle(int length, int harmonics) {
    std::vector<double> amp;
    for (int k = 1; k <= harmonics; ++k) amp.push_back(k % 2 ? ((k / 2) % 2 ? -1.0 : 1.0) / (k * k) : 0.0);
    return Additive(length, amp);
}

std::vector<double> ChordLoop(int length, const std::vector<int>& cycles, int harmonics) {
    std::vector<double> wave(length, 0.0);
    for (int i = 0; i < length; ++i) {
        const double t = static_cast<double>(i) / length;
        for (size_t n = 0; n < cycles.size(); ++n)
            for (int k = 1; k <= harmonics; ++k) {
                // Offset each tone's phase so the peaks do not line up.
                const double phase = 0.13 * static_cast<double>(n) * k;
                wave[i] += Sine(t * cycles[n] * k + phase) / (k * k * 0.8 + 0.2);
            }
    }
    Normalize(wave);
    return wave;
}

std::vector<double> Kick(double rate, double seconds, double startHz, double endHz, double drop, double click) {
    const int n = static_cast<int>(rate * seconds);
    std::vector<double> wave(n);
    double phase = 0, sweep = 1.0, amp = 1.0;
    const double sweepStep = 1.0 - 1.0 / (drop * rate);
    const double ampStep = 1.0 - 4.0 / (seconds * rate);
    for (int i = 0; i < n; ++i) {
        const double hz = endHz + (startHz - endHz) * sweep;
        phase += hz / rate;
        double v = Sine(phase) * amp;
        if (i < rate * 0.004) v += click * (1.0 - i / (rate * 0.004)) * (i % 2 ? -1.0 : 1.0) * 0.5;
        // A soft knee keeps the body round but loud.
        v = v * 1.4 / (1.0 + 0.4 * (v < 0 ? -v : v));
        wave[i] = v;
        sweep *= sweepStep;
        amp *= ampStep;
    }
    // Fade the last few milliseconds so the one-shot ends on silence.
    const int tail = static_cast<int>(rate * 0.01);
    for (int i = 0; i < tail && i < n; ++i) wave[n - 1 - i] *= static_cast<double>(i) / tail;
    Normalize(wave);
    return wave;
}

std::vector<double> Snare(double rate, double seconds, double toneHz, double noiseMix, uint32_t seed) {
    const int n = static_cast<int>(rate * seconds);
    std::vector<double> wave(n);
    Noise noise(seed);
    LowPass body{0.35};
    double phase = 0, toneAmp = 1.0, noiseAmp = 1.0;
    const double toneStep = 1.0 - 1.0 / (0.035 * rate);
    const double noiseStep = 1.0 - 1.0 / (0.075 * rate);
    for (int i = 0; i < n; ++i) {
        phase += toneHz * (1.0 + 0.5 * toneAmp) / rate;
        const double tone = (Sine(phase) + 0.5 * Sine(phase * 1.6)) * toneAmp;
        const double raw = noise.Next();
        const double hiss = raw - 0.5 * body.Run(raw);
        wave[i] = (1.0 - noiseMix) * tone + noiseMix * hiss * noiseAmp;
        toneAmp *= toneStep;
        noiseAmp *= noiseStep;
    }
    const int tail = static_cast<int>(rate * 0.01);
    for (int i = 0; i < tail && i < n; ++i) wave[n - 1 - i] *= static_cast<double>(i) / tail;
    Normalize(wave);
    return wave;
}

std::vector<double> Hat(double rate, double seconds, double decay, uint32_t seed) {
    const int n = static_cast<int>(rate * seconds);
    std::vector<double> wave(n);
    Noise noise(seed);
    LowPass low{0.6};
    double amp = 1.0;
    const double step = 1.0 - 1.0 / (decay * rate);
    for (int i = 0; i < n; ++i) {
        const double raw = noise.Next();
        wave[i] = (raw - low.Run(raw)) * amp;
        amp *= step;
    }
    const int tail = static_cast<int>(rate * 0.005);
    for (int i = 0; i < tail && i < n; ++i) wave[n - 1 - i] *= static_cast<double>(i) / tail;
    Normalize(wave);
    return wave;
}

std::vector<double> Clap(double rate, double seconds, uint32_t seed) {
    const int n = static_cast<int>(rate * seconds);
    std::vector<double> wave(n);
    Noise noise(seed);
    LowPass low{0.25};
    LowPass lower{0.05};
    for (int i = 0; i < n; ++i) {
        const double t = i / rate;
        // Three quick bursts, then a short tail: hands that do not quite meet together.
        double env = 0;
        for (int b = 0; b < 3; ++b) {
            const double start = 0.011 * b;
            if (t >= start && t < start + 0.011) env = 1.0 - (t - start) / 0.02;
        }
        if (t >= 0.033) env = 0.8 * (1.0 - (t - 0.033) / (seconds - 0.033));
        env = Clamp(env, 0.0, 1.0);
        const double band = low.Run(noise.Next());
        wave[i] = (band - lower.Run(band)) * env;
    }
    Normalize(wave);
    return wave;
}

std::vector<double> Tom(double rate, double seconds, double startHz, double endHz) {
    return Kick(rate, seconds, startHz, endHz, 0.08, 0.2);
}

std::vector<double> Metal(double rate, double seconds, double hz, uint32_t seed) {
    const int n = static_cast<int>(rate * seconds);
    std::vector<double> wave(n);
    Noise noise(seed);
    static const double ratios[] = {1.0, 2.76, 5.40, 8.93, 1.47};
    double amp = 1.0, hit = 1.0;
    const double step = 1.0 - 1.0 / (0.09 * rate);
    const double hitStep = 1.0 - 1.0 / (0.006 * rate);
    for (int i = 0; i < n; ++i) {
        double v = 0;
        for (int k = 0; k < 5; ++k) v += Sine(i * hz * ratios[k] / rate) / (1.0 + k * 0.7);
        wave[i] = v * amp + noise.Next() * hit * 0.8;
        amp *= step;
        hit *= hitStep;
    }
    const int tail = static_cast<int>(rate * 0.01);
    for (int i = 0; i < tail && i < n; ++i) wave[n - 1 - i] *= static_cast<double>(i) / tail;
    Normalize(wave);
    return wave;
}

std::vector<double> Mallet(double rate, double seconds, double hz, double hardness) {
    const int n = static_cast<int>(rate * seconds);
    std::vector<double> wave(n);
    double a1 = 1.0, a2 = hardness, a3 = hardness * 0.5;
    const double s1 = 1.0 - 1.0 / (0.25 * rate);
    const double s2 = 1.0 - 1.0 / (0.05 * rate);
    const double s3 = 1.0 - 1.0 / (0.02 * rate);
    for (int i = 0; i < n; ++i) {
        const double t = i * hz / rate;
        wave[i] = a1 * Sine(t) + a2 * Sine(t * 4.0) + a3 * Sine(t * 9.8);
        a1 *= s1;
        a2 *= s2;
        a3 *= s3;
    }
    const int tail = static_cast<int>(rate * 0.02);
    for (int i = 0; i < tail && i < n; ++i) wave[n - 1 - i] *= static_cast<double>(i) / tail;
    Normalize(wave);
    return wave;
}

std::vector<double> Pluck(double rate, double seconds, double hz, double damping, uint32_t seed) {
    // A plucked string: a noise burst circulating in a delay line with an averaging filter.
    const int n = static_cast<int>(rate * seconds);
    const int period = static_cast<int>(rate / hz + 0.5);
    std::vector<double> line(period);
    Noise noise(seed);
    for (double& v : line) v = noise.Next();
    std::vector<double> wave(n);
    double prev = 0;
    for (int i = 0; i < n; ++i) {
        const int k = i % period;
        const double out = line[k];
        line[k] = damping * 0.5 * (out + prev);
        prev = out;
        wave[i] = out;
    }
    const int tail = static_cast<int>(rate * 0.02);
    for (int i = 0; i < tail && i < n; ++i) wave[n - 1 - i] *= static_cast<double>(i) / tail;
    Normalize(wave);
    return wave;
}

int CycleRelativeNote(int length) {
    int note = 0;
    for (int l = length; l > 32; l /= 2) note += 12;
    for (int l = length; l < 32; l *= 2) note -= 12;
    return note;
}

}  // namespace composer
