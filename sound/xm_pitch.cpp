// Periods and frequencies of notes (linear and Amiga tables) and the oscillators of the vibrato,
// tremolo and auto-vibrato.
#include <cmath>

#include "sound/xm_internal.h"

namespace xmplay {

namespace {

// Half a sine cycle in 32 steps, the vibrato and tremolo table.
const uint8_t vibratoTable[32] = {
    0,   24,  49,  74,  97,  120, 141, 161, 180, 197, 212, 224, 235, 244, 250, 253,
    255, 253, 250, 244, 235, 224, 212, 197, 180, 161, 141, 120, 97,  74,  49,  24,
};

constexpr double pi = 3.14159265358979323846;

// Amiga periods of the lowest octave in 1/16 semitone steps, from the ProTracker period table
// (its C-1 octave at finetunes -8..-1, times 32; each row is the next one's note a semitone
// lower). FT2's Amiga table holds these values with the odd steps halfway between their
// neighbours, and each octave up halves them; players that match FT2 use the same values, which
// differ from the exponential formula by up to a few tenths of a percent.
const uint16_t proTrackerPeriods[8][12] = {
    {907, 856, 808, 762, 720, 678, 640, 604, 570, 538, 508, 480},  // -8
    {900, 850, 802, 757, 715, 675, 636, 601, 567, 535, 505, 477},  // -7
    {894, 844, 796, 752, 709, 670, 632, 597, 563, 532, 502, 474},  // -6
    {887, 838, 791, 746, 704, 665, 628, 592, 559, 528, 498, 470},  // -5
    {881, 832, 785, 741, 699, 660, 623, 588, 555, 524, 494, 467},  // -4
    {875, 826, 779, 736, 694, 655, 619, 584, 551, 520, 491, 463},  // -3
    {868, 820, 774, 730, 689, 651, 614, 580, 547, 516, 487, 460},  // -2
    {862, 814, 768, 725, 684, 646, 610, 575, 543, 513, 484, 457},  // -1
};

// Entry j is 1/16 semitone steps above B-(-1) at finetune 0 (j = 16 is C-0).
int AmigaOctaveStep(int j) {
    if (j >= 192) return AmigaOctaveStep(j - 192) / 2;
    if (j & 1) return (AmigaOctaveStep(j - 1) + AmigaOctaveStep(j + 1)) / 2;
    return proTrackerPeriods[(j & 15) / 2][j / 16] * 32;
}

}  // namespace

// The period j 1/16 semitone steps above B-(-1) (Period's note0 at finetune f is j = 16 * note0 +
// f / 8 + 16).
int StepPeriod(const XmPlayer* p, int j) {
    if (j < 0) j = 0;
    if (p->module->linear) return 7744 - 4 * j;
    return AmigaOctaveStep(j % 192) >> (j / 192);
}

int Period(const XmPlayer* p, int note0, int finetune) {
    return StepPeriod(p, 16 * note0 + (finetune >> 3) + 16);  // FT2 keeps 1/16 semitone steps
}

double Frequency(const XmPlayer* p, int period) {
    if (p->module->linear) return 8363.0 * std::exp2((4608 - period) / 768.0);
    return 14317456.0 / period;
}

// The note FT2 rounds a period to for arpeggio and glissando: a binary search over its eight octaves
// (notes 0..95) at the channel's finetune, with each note's lower edge half a semitone (eight table
// steps) below it; a period on an edge counts to the note below.
int NearestNote(const XmPlayer* p, const XmChannel& c, int period) {
    int ftq = c.finetune >> 3;
    int lo = 0, hi = 96;
    for (int i = 0; i < 8; i++) {
        int mid = (lo + hi) / 2;
        if (period >= StepPeriod(p, 16 * mid + ftq + 8))
            hi = mid;
        else
            lo = mid;
    }
    return lo;
}

int LfoValue(int wave, int pos, int rampPos) {
    int i = (pos >> 2) & 31;
    switch (wave & 3) {
        case 0: return vibratoTable[i];
        case 1: return rampPos >= 128 ? 255 - 8 * i : 8 * i;
        default: return 255;
    }
}

// Auto-vibrato waveforms at position 0..255, amplitude 64.
int AutoVibratoValue(int type, int pos) {
    switch (type) {
        case 1: return pos < 128 ? -64 : 64;
        case 2: return ((pos / 2 + 64) & 127) - 64;
        case 3: return ((64 - pos / 2) & 127) - 64;
        default: return int(std::lround(64.0 * std::sin(-2.0 * pi * pos / 256.0)));
    }
}

}  // namespace xmplay
