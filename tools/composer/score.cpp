#include "tools/composer/score.h"

#include <sstream>
#include <stdexcept>

namespace composer {

namespace {

int Semitone(char letter) {
    static const int table[7] = {9, 11, 0, 2, 4, 5, 7};  // a b c d e f g
    if (letter < 'a' || letter > 'g') throw std::runtime_error(std::string("bad note letter ") + letter);
    return table[letter - 'a'];
}

int HexByte(const std::string& text) { return static_cast<int>(std::stoul(text, nullptr, 16)); }

std::vector<std::string> Tokens(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    std::string t;
    while (in >> t)
        if (t != "|") out.push_back(t);
    return out;
}

void PutNote(Pattern& p, int row, int channel, int note, int instrument, int volume) {
    if (note < 1 || note > 96) throw std::runtime_error("note out of range");
    Cell& c = p.At(row, channel);
    c.note = static_cast<uint8_t>(note);
    c.instrument = static_cast<uint8_t>(instrument);
    c.volume = volume > 0 ? static_cast<uint8_t>(0x10 + (volume > 64 ? 64 : volume)) : 0;
}

void PutKeyOff(Pattern& p, int row, int channel) {
    Cell& c = p.At(row, channel);
    c.note = keyOff;
    c.instrument = 0;
    c.volume = 0;
}

}  // namespace

int NoteNumber(const std::string& name) {
    if (name.size() < 2) throw std::runtime_error("bad note " + name);
    int semi = Semitone(name[0]);
    size_t pos = 1;
    if (name[pos] == '#') {
        ++semi;
        ++pos;
    } else if (name[pos] == 'b' && pos + 1 < name.size()) {
        --semi;
        ++pos;
    }
    if (pos + 1 != name.size() || name[pos] < '0' || name[pos] > '7') throw std::runtime_error("bad note " + name);
    return (name[pos] - '0') * 12 + semi + 1;
}

Chord ParseChord(const std::string& name) {
    Chord c;
    if (name.empty()) throw std::runtime_error("empty chord");
    c.root = Semitone(static_cast<char>(name[0] - 'A' + 'a'));
    size_t pos = 1;
    if (pos < name.size() && name[pos] == '#') {
        ++c.root;
        ++pos;
    } else if (pos < name.size() && name[pos] == 'b') {
        --c.root;
        ++pos;
    }
    c.root = (c.root + 12) % 12;
    const std::string kind = name.substr(pos);
    if (kind == "")
        c.intervals = {0, 4, 7};
    else if (kind == "m")
        c.intervals = {0, 3, 7}, c.minor = true;
    else if (kind == "7")
        c.intervals = {0, 4, 7, 10};
    else if (kind == "m7")
        c.intervals = {0, 3, 7, 10}, c.minor = true;
    else if (kind == "maj7")
        c.intervals = {0, 4, 7, 11};
    else if (kind == "add9")
        c.intervals = {0, 4, 7, 14};
    else if (kind == "madd9")
        c.intervals = {0, 3, 7, 14}, c.minor = true;
    else if (kind == "sus4")
        c.intervals = {0, 5, 7};
    else if (kind == "dim")
        c.intervals = {0, 3, 6}, c.minor = true;
    else
        throw std::runtime_error("unknown chord " + name);
    return c;
}

std::vector<Chord> Progression(const std::string& names) {
    std::vector<Chord> out;
    for (const std::string& t : Tokens(names)) out.push_back(ParseChord(t));
    return out;
}

void Line(Pattern& p, int channel, int instrument, const std::string& text, const LineStyle& style, int startRow) {
    int row = startRow;
    int heldSince = -1;  // row of the last note, for the delayed vibrato
    for (const std::string& token : Tokens(text)) {
        if (row >= p.rows) throw std::runtime_error("line longer than its pattern: " + text);
        if (token == ".") {
            for (int r = row; r < row + style.step && r < p.rows; ++r)
                if (style.vibrato && heldSince >= 0 && r - heldSince >= style.vibratoDelay)
                    SetEffect(p, r, channel, fxVibrato, style.vibrato);
        } else if (token == "^") {
            PutKeyOff(p, row, channel);
            heldSince = -1;
        } else {
            std::string body = token;
            int volume = style.volume;
            const size_t colon = body.find(':');
            if (colon != std::string::npos) {
                volume = HexByte(body.substr(colon + 1));
                body = body.substr(0, colon);
            }
            const bool slide = body[0] == '/';
            if (slide) body = body.substr(1);
            PutNote(p, row, channel, NoteNumber(body) + style.transpose, instrument, volume);
            if (slide)
                for (int r = row; r < row + style.step && r < p.rows; ++r)
                    SetEffect(p, r, channel, fxTonePorta, style.porta);
            heldSince = row;
        }
        row += style.step;
    }
}

void Kit::Set(char letter, int instrument, int volume, int note, int offset) {
    hits[static_cast<unsigned char>(letter) & 127] = Hit{instrument, volume, note, offset};
}

void Drums(Pattern& p, int channel, const Kit& kit, const std::string& text, int startRow, int rows) {
    if (text.empty()) return;
    const int end = rows < 0 ? p.rows : startRow + rows;
    for (int r = startRow; r < end && r < p.rows; ++r) {
        const char ch = text[static_cast<size_t>(r - startRow) % text.size()];
        if (ch == '.' || ch == ' ') continue;
        if (ch == '^') {
            PutKeyOff(p, r, channel);
            continue;
        }
        const Hit& h = kit.hits[static_cast<unsigned char>(ch) & 127];
        if (h.instrument == 0) throw std::runtime_error(std::string("no drum for letter ") + ch);
        PutNote(p, r, channel, h.note, h.instrument, h.volume);
        if (h.offset) SetEffect(p, r, channel, fxOffset, h.offset);
    }
}

void ChordFigure(Pattern& p, int channel, int instrument, const std::vector<Chord>& chords, int rowsPerChord,
                 const std::string& figure, int octave, int volume, int startRow) {
    for (size_t i = 0; i < chords.size(); ++i) {
        const Chord& c = chords[i];
        const int base = octave * 12 + c.root + 1;
        for (int k = 0; k < rowsPerChord; ++k) {
            const int row = startRow + static_cast<int>(i) * rowsPerChord + k;
            if (row >= p.rows) return;
            const char f = figure[static_cast<size_t>(k) % figure.size()];
            if (f >= '0' && f <= '9') {
                const int index = f - '0';
                const int n = static_cast<int>(c.intervals.size());
                const int note = base + c.intervals[index % n] + 12 * (index / n);
                PutNote(p, row, channel, note, instrument, volume);
            } else if (f == '^') {
                PutKeyOff(p, row, channel);
            } else if (f == '-') {
                SetEffect(p, row, channel, fxExtended, exCut << 4 | 3);
            }
        }
    }
}

void PadChords(Pattern& p, int channel, int majorInstrument, int minorInstrument, const std::vector<Chord>& chords,
               int rowsPerChord, int octave, int volume, int startRow) {
    for (size_t i = 0; i < chords.size(); ++i) {
        const int row = startRow + static_cast<int>(i) * rowsPerChord;
        if (row >= p.rows) return;
        const Chord& c = chords[i];
        PutNote(p, row, channel, octave * 12 + c.root + 1, c.minor ? minorInstrument : majorInstrument, volume);
    }
}

void SetEffect(Pattern& p, int row, int channel, int effect, int param) {
    Cell& c = p.At(row, channel);
    // One effect per cell: two parts of a score asking for different ones is a mistake.
    if ((c.effect || c.param) && (c.effect != effect || c.param != param))
        throw std::runtime_error("two effects in one cell, row " + std::to_string(row) + " channel " +
                                 std::to_string(channel));
    c.effect = static_cast<uint8_t>(effect);
    c.param = static_cast<uint8_t>(param);
}

void SetVolume(Pattern& p, int row, int channel, int volume) {
    p.At(row, channel).volume = static_cast<uint8_t>(0x10 + (volume > 64 ? 64 : volume));
}

void CutNotes(Pattern& p, int channel, int tick) {
    for (int r = 0; r < p.rows; ++r) {
        Cell& c = p.At(r, channel);
        if (c.note >= 1 && c.note <= 96 && c.effect == 0) SetEffect(p, r, channel, fxExtended, exCut << 4 | tick);
    }
}

void CopyChannel(Pattern& to, const Pattern& from, int channel) {
    for (int r = 0; r < to.rows && r < from.rows; ++r) to.At(r, channel) = from.At(r, channel);
}

}  // namespace composer
