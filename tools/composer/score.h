// Helpers that turn short text lines into pattern cells, so each song reads like a score.
//
// Notes are written "c4", "f#3", "bb5" (octave 0..7; XM note = octave * 12 + semitone + 1).
// In a line, tokens are separated by spaces and each token takes `step` rows:
//   "."   hold (nothing written)      "^"   key-off
//   "c5"  note                        "/c5" tone portamento to c5 (same instrument)
//   a suffix ":NN" sets the volume column to NN (hex, 00..40), e.g. "e5:20"
//   "|"   bar line, ignored
#pragma once

#include "tools/composer/xm.h"

#include <string>
#include <vector>

namespace composer {

int NoteNumber(const std::string& name);

struct Chord {
    int root = 0;                // semitone 0..11
    std::vector<int> intervals;  // from the root, first is 0
    bool minor = false;
};

// "C", "Am", "G7", "Dm7", "Fmaj7", "Esus4", "Bdim", optionally "/E" for a bass note.
Chord ParseChord(const std::string& name);
std::vector<Chord> Progression(const std::string& names);  // space separated

struct LineStyle {
    int step = 1;          // rows per token
    int volume = 0;        // default volume column for notes (0 = sample default)
    int vibrato = 0;       // 4xy parameter on held rows after a note, 0 = none
    int vibratoDelay = 2;  // held rows before the vibrato starts
    int porta = 0x10;      // 3xx parameter for "/" notes
    int transpose = 0;     // semitones added to every note
};

// Writes a melody line into one channel from `startRow`.
void Line(Pattern& p, int channel, int instrument, const std::string& text, const LineStyle& style = {},
          int startRow = 0);

// Drum kit: which instrument and volume a letter plays.
struct Hit {
    int instrument = 0;
    int volume = 0;  // 0 = sample default
    int note = 49;   // C-4
    int offset = 0;  // 9xx parameter, 0 = from the start
};
struct Kit {
    Hit hits[128];
    void Set(char letter, int instrument, int volume = 0, int note = 49, int offset = 0);
};

// One letter per row; '.' nothing, '^' key-off. Repeats `text` to fill `rows` rows.
void Drums(Pattern& p, int channel, const Kit& kit, const std::string& text, int startRow = 0, int rows = -1);

// Bass or arpeggio from chords, one chord per `rowsPerChord` rows. Each letter of `figure`
// is one row: '0'..'9' chord tone index (wrapping upward by octaves), '.' hold, '^' key-off,
// '-' note cut on tick 3. `figure` restarts with every chord.
void ChordFigure(Pattern& p, int channel, int instrument, const std::vector<Chord>& chords, int rowsPerChord,
                 const std::string& figure, int octave, int volume = 0, int startRow = 0);

// One chord per `rowsPerChord` rows, played with a major or minor chord sample on its root.
void PadChords(Pattern& p, int channel, int majorInstrument, int minorInstrument, const std::vector<Chord>& chords,
               int rowsPerChord, int octave, int volume = 0, int startRow = 0);

void SetEffect(Pattern& p, int row, int channel, int effect, int param);
void SetVolume(Pattern& p, int row, int channel, int volume);
// Note cut on every note row of a channel, for a dry staccato feel.
void CutNotes(Pattern& p, int channel, int tick);

// Copies one channel from another pattern.
void CopyChannel(Pattern& to, const Pattern& from, int channel);

}  // namespace composer
