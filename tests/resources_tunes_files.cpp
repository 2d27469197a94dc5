// The five committed tunes: names, sizes, and an XM 0x0104 layout that a strict loader accepts,
// walked from the headers alone the way the program's replayer will.
#include "tests/resources_tunes_io.h"

#include <gtest/gtest.h>

#include <set>

namespace {

struct Reader {
    const std::vector<uint8_t>& bytes;
    bool Has(size_t pos, size_t n) const { return pos <= bytes.size() && n <= bytes.size() - pos; }
    uint32_t U8(size_t pos) const { return bytes.at(pos); }
    uint32_t U16(size_t pos) const { return bytes.at(pos) | bytes.at(pos + 1) << 8; }
    uint32_t U32(size_t pos) const { return U16(pos) | U16(pos + 2) << 16; }
    std::string Text(size_t pos, size_t n) const {
        return std::string(bytes.begin() + static_cast<long>(pos), bytes.begin() + static_cast<long>(pos + n));
    }
};

struct CellData {
    uint8_t note = 0, instrument = 0, volume = 0, effect = 0, param = 0;
};

struct Layout {
    uint32_t channels = 0, songLength = 0, restart = 0, patterns = 0, instruments = 0, speed = 0, bpm = 0;
    std::vector<uint32_t> orders;
    std::vector<std::vector<CellData>> cells;  // per pattern, rows * channels
    std::vector<uint32_t> rows;
    std::vector<int> relativeNotes;
    std::vector<std::string> instrumentNames;
    std::string name;
    size_t end = 0;  // file length implied by the headers
};

// Walks the file by its own size fields; records a failure and stops at the first inconsistency.
Layout Walk(const std::vector<uint8_t>& bytes) {
    Layout l;
    const Reader r{bytes};
    if (!r.Has(0, 336)) {
        ADD_FAILURE() << "shorter than an XM header";
        return l;
    }
    EXPECT_EQ(r.Text(0, 17), "Extended Module: ");
    EXPECT_EQ(r.U8(37), 0x1Au);
    EXPECT_EQ(r.U16(58), 0x0104u);
    EXPECT_EQ(r.U32(60), 276u);
    l.name = r.Text(17, 20);
    l.songLength = r.U16(64);
    l.restart = r.U16(66);
    l.channels = r.U16(68);
    l.patterns = r.U16(70);
    l.instruments = r.U16(72);
    EXPECT_EQ(r.U16(74), 1u) << "linear frequency table";
    l.speed = r.U16(76);
    l.bpm = r.U16(78);
    for (uint32_t i = 0; i < 256; ++i) {
        if (i < l.songLength)
            l.orders.push_back(r.U8(80 + i));
        else
            EXPECT_EQ(r.U8(80 + i), 0u) << "unused order " << i;
    }

    size_t pos = 60 + r.U32(60);
    for (uint32_t p = 0; p < l.patterns; ++p) {
        if (!r.Has(pos, 9) || r.U32(pos) != 9 || r.U8(pos + 4) != 0) {
            ADD_FAILURE() << "pattern " << p << " header";
            return l;
        }
        const uint32_t rows = r.U16(pos + 5);
        const uint32_t size = r.U16(pos + 7);
        pos += 9;
        if (rows < 1 || rows > 256 || !r.Has(pos, size)) {
            ADD_FAILURE() << "pattern " << p << " rows or size";
            return l;
        }
        std::vector<CellData> cells;
        size_t at = pos;
        const size_t stop = pos + size;
        auto next = [&]() -> uint8_t { return at < stop ? bytes[at++] : 0; };
        if (size > 0) {
            for (uint32_t c = 0; c < rows * l.channels; ++c) {
                if (at >= stop) {
                    ADD_FAILURE() << "pattern " << p << " data ends after " << c << " cells";
                    return l;
                }
                CellData cell;
                const uint8_t b = next();
                if (b & 0x80) {
                    EXPECT_EQ(b & 0x60, 0) << "unused flag bits";
                    if (b & 0x01) cell.note = next();
                    if (b & 0x02) cell.instrument = next();
                    if (b & 0x04) cell.volume = next();
                    if (b & 0x08) cell.effect = next();
                    if (b & 0x10) cell.param = next();
                } else {
                    cell.note = b;
                    cell.instrument = next();
                    cell.volume = next();
                    cell.effect = next();
                    cell.param = next();
                }
                cells.push_back(cell);
            }
            EXPECT_EQ(at, stop) << "pattern " << p << " holds bytes beyond its cells";
        } else {
            EXPECT_EQ(rows, 64u) << "an empty pattern is 64 rows in FT2";
            cells.resize(rows * l.channels);
        }
        l.cells.push_back(cells);
        l.rows.push_back(rows);
        pos = stop;
    }

    for (uint32_t i = 0; i < l.instruments; ++i) {
        if (!r.Has(pos, 263) || r.U32(pos) != 263 || r.U16(pos + 27) != 1 || r.U8(pos + 247) != 0) {
            ADD_FAILURE() << "instrument " << (i + 1) << " header";
            return l;
        }
        l.instrumentNames.push_back(r.Text(pos + 4, 22));
        const size_t sh = pos + 263;
        if (!r.Has(sh, 40)) {
            ADD_FAILURE() << "instrument " << (i + 1) << " sample header";
            return l;
        }
        const uint32_t length = r.U32(sh), loopStart = r.U32(sh + 4), loopLength = r.U32(sh + 8);
        const uint32_t type = r.U8(sh + 14);
        EXPECT_GT(length, 0u);
        EXPECT_LE(static_cast<uint64_t>(loopStart) + loopLength, length) << "instrument " << (i + 1);
        EXPECT_EQ(type & ~0x13u, 0u) << "only forward loops, 8 or 16 bits";
        EXPECT_EQ((type & 3) != 0, loopLength > 0) << "instrument " << (i + 1);
        if (type & 0x10) {
            EXPECT_EQ(length % 2, 0u);
        }
        EXPECT_LE(r.U8(sh + 12), 64u);
        EXPECT_NE(r.U8(sh + 17), 0xADu);
        l.relativeNotes.push_back(static_cast<int8_t>(r.U8(sh + 16)));
        pos = sh + 40 + length;
        if (pos > bytes.size()) {
            ADD_FAILURE() << "instrument " << (i + 1) << " sample data runs past the file";
            return l;
        }
    }
    l.end = pos;
    return l;
}

// Play time of every order once, following speed and tempo changes and pattern breaks.
double Seconds(const Layout& l) {
    double seconds = 0;
    uint32_t speed = l.speed, bpm = l.bpm;
    for (uint32_t order : l.orders) {
        if (order >= l.cells.size()) return 0;
        for (uint32_t row = 0; row < l.rows[order]; ++row) {
            bool broke = false;
            for (uint32_t ch = 0; ch < l.channels; ++ch) {
                const CellData& c = l.cells[order][row * l.channels + ch];
                if (c.effect == 0xF && c.param > 0 && c.param < 0x20) speed = c.param;
                if (c.effect == 0xF && c.param >= 0x20) bpm = c.param;
                if (c.effect == 0xD || c.effect == 0xB) broke = true;
            }
            seconds += speed * 2.5 / bpm;
            if (broke) break;
        }
    }
    return seconds;
}

TEST(ResourcesTunes, EachTuneIsAWellFormedFourChannelXmUnder100000Bytes) {
    std::set<std::string> moduleNames;
    std::set<std::vector<uint8_t>> contents;
    for (const char* name : tuneFileNames) {
        SCOPED_TRACE(name);
        const std::vector<uint8_t> bytes = ReadWholeFile(TunePath(name));
        ASSERT_FALSE(bytes.empty()) << "missing";
        EXPECT_LT(bytes.size(), 100000u);
        const Layout l = Walk(bytes);
        EXPECT_EQ(l.channels, 4u);
        EXPECT_EQ(l.end, bytes.size()) << "the headers must account for every byte";
        EXPECT_GE(l.songLength, 1u);
        EXPECT_LE(l.songLength, 255u);
        EXPECT_LT(l.restart, l.songLength);
        EXPECT_GE(l.instruments, 1u);
        EXPECT_TRUE(l.speed >= 1 && l.speed <= 31 && l.bpm >= 32 && l.bpm <= 255);
        for (uint32_t order : l.orders) EXPECT_LT(order, l.patterns);
        std::set<uint32_t> used;
        for (uint32_t order : l.orders) used.insert(order);
        EXPECT_EQ(used.size(), l.patterns) << "every stored pattern is played";
        moduleNames.insert(l.name);
        contents.insert(bytes);
        for (const std::string& n : l.instrumentNames) EXPECT_NE(n[0], '\0') << "every instrument is named";
    }
    EXPECT_EQ(moduleNames.size(), 5u) << "each tune has its own module name";
    EXPECT_EQ(contents.size(), 5u);
}

// The cells stay inside the subset every player agrees on: notes carry their instrument,
// played pitches stay in range, only set-volume in the volume column, known effects only.
TEST(ResourcesTunes, PatternCellsStayInsideTheSafeSubset) {
    static const std::set<int> allowedEffects = {0x1, 0x2, 0x3, 0x4, 0x8, 0x9, 0xA, 0xC, 0xE, 0xF};
    for (const char* name : tuneFileNames) {
        SCOPED_TRACE(name);
        const std::vector<uint8_t> bytes = ReadWholeFile(TunePath(name));
        ASSERT_FALSE(bytes.empty());
        const Layout l = Walk(bytes);
        ASSERT_EQ(l.cells.size(), l.patterns);
        ASSERT_EQ(l.relativeNotes.size(), l.instruments);
        int problems = 0;
        for (size_t p = 0; p < l.cells.size(); ++p)
            for (size_t i = 0; i < l.cells[p].size(); ++i) {
                const CellData& c = l.cells[p][i];
                const std::string where = "pattern " + std::to_string(p) + " row " + std::to_string(i / l.channels) +
                                          " channel " + std::to_string(i % l.channels);
                bool ok = c.note <= 97;
                if (c.note >= 1 && c.note <= 96) {
                    ok = ok && c.instrument >= 1 && c.instrument <= l.instruments;
                    if (ok) {
                        const int played = c.note + l.relativeNotes[c.instrument - 1];
                        ok = played >= 1 && played <= 119;
                    }
                } else {
                    ok = ok && c.instrument == 0;
                }
                ok = ok && (c.volume == 0 || (c.volume >= 0x10 && c.volume <= 0x50));
                if (c.effect || c.param) {
                    ok = ok && allowedEffects.count(c.effect) && c.param != 0;
                    if (c.effect == 0xE) ok = ok && (c.param >> 4) == 0xC && (c.param & 0xF) > 0;
                    if (c.effect == 0xC) ok = ok && c.param <= 0x40;
                    if (c.effect == 0xF || c.effect == 0xD || c.effect == 0xB)
                        ok = ok && i % l.channels == 0;  // global effects in channel 0
                }
                if (!ok && ++problems <= 5)
                    ADD_FAILURE() << where << ": note " << int(c.note) << " instrument " << int(c.instrument)
                                  << " volume " << int(c.volume) << " effect " << int(c.effect) << " param "
                                  << int(c.param);
            }
        EXPECT_EQ(problems, 0);
    }
}

TEST(ResourcesTunes, EachTunePlaysBetweenOneAndThreeMinutes) {
    for (const char* name : tuneFileNames) {
        SCOPED_TRACE(name);
        const std::vector<uint8_t> bytes = ReadWholeFile(TunePath(name));
        ASSERT_FALSE(bytes.empty());
        const double seconds = Seconds(Walk(bytes));
        EXPECT_GE(seconds, 60.0);
        EXPECT_LE(seconds, 180.0);
    }
}

}  // namespace
