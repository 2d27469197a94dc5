#include "tools/composer/songs/voices.h"

namespace composer {

Instrument OneShot(const std::string& name, const std::vector<double>& wave, double peak, bool hat, int volume,
                   int panning) {
    Instrument ins;
    ins.name = name;
    ins.sampleName = name;
    ins.frames = ToFrames(wave, peak);
    ins.relativeNote = hat ? hatRelativeNote : drumRelativeNote;
    ins.volume = volume;
    ins.panning = panning;
    return ins;
}

Instrument Looped(const std::string& name, const std::vector<double>& wave, int cycleLength, double peak, int volume,
                  int panning, bool sixteenBit) {
    Instrument ins;
    ins.name = name;
    ins.sampleName = name;
    ins.frames = ToFrames(wave, peak);
    ins.sixteenBit = sixteenBit;
    ins.loopStart = 0;
    ins.loopLength = static_cast<int>(ins.frames.size());
    ins.relativeNote = CycleRelativeNote(cycleLength);
    ins.volume = volume;
    ins.panning = panning;
    return ins;
}

void Envelope(Instrument& ins, const std::vector<EnvelopePoint>& points, int sustainPoint, int fadeout) {
    ins.envelope = points;
    ins.sustainPoint = sustainPoint;
    ins.fadeout = fadeout;
}

void MixLevel(Module& module, double gain) {
    auto scale = [gain](int volume) {
        const int v = static_cast<int>(volume * gain + 0.5);
        return v > 64 ? 64 : v;
    };
    for (Instrument& ins : module.instruments) ins.volume = scale(ins.volume);
    for (Pattern& p : module.patterns)
        for (Cell& c : p.cells)
            if (c.volume >= 0x10 && c.volume <= 0x50) c.volume = static_cast<uint8_t>(0x10 + scale(c.volume - 0x10));
}

std::vector<double> Repeat(const std::vector<double>& cycle, int copies) {
    std::vector<double> out;
    for (int i = 0; i < copies; ++i) out.insert(out.end(), cycle.begin(), cycle.end());
    return out;
}

}  // namespace composer
