// Archives made by our packer extract through the program's own reader byte for byte, and the
// streams really contain the symbol and block kinds each case is made to exercise.
#include <algorithm>
#include <functional>

#include <gtest/gtest.h>

#include "archive/archive.h"
#include "packer/packer.h"
#include "tests/packer_data.h"

namespace {

using packer_test::Bytes;

struct Case {
    const char* name;
    std::function<std::vector<PackFile>()> files;
    bool solid;
    PackMethod method;
    // What the stream of the case must contain, checked on the packer's own record of it.
    std::function<void(const std::vector<EntryStats>&)> expect;
    // Smaller blocks than the defaults where a case needs several blocks in one entry.
    uint32_t lzBlockSymbols = 0;
    uint32_t audioBlockBytes = 0;
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

PackFile File(const std::string& name, Bytes data) { return PackFile{name, std::move(data)}; }

uint64_t Sum(const std::vector<EntryStats>& stats, const std::function<uint64_t(const EntryStats&)>& f) {
    uint64_t total = 0;
    for (const EntryStats& s : stats) total += f(s);
    return total;
}

uint64_t MainSymbols(const std::vector<EntryStats>& stats, uint32_t first, uint32_t last) {
    return Sum(stats, [&](const EntryStats& s) {
        uint64_t n = 0;
        for (uint32_t i = first; i <= last; ++i) n += s.mainSymbols[i];
        return n;
    });
}

const Case cases[] = {
    {"text", [] { return std::vector<PackFile>{File("text.txt", packer_test::Text(200000, 1))}; }, false, PackAuto,
     [](const std::vector<EntryStats>& s) {
         EXPECT_FALSE(s[0].stored);
         EXPECT_GT(MainSymbols(s, 0, 255), 0u);
         EXPECT_GT(MainSymbols(s, 270, 297), 0u);
         EXPECT_GT(s[0].lzToLz, 0u) << "several LZ blocks in one entry";
         EXPECT_GT(s[0].keepFlag[1], 0u) << "a block built on the lengths of the one before";
         EXPECT_LT(s[0].packedSize, s[0].unpackedSize / 3);
     },
     4096},
    {"binary records", [] { return std::vector<PackFile>{File("records.bin", packer_test::Records(6000, 2))}; }, false,
     PackLz,
     [](const std::vector<EntryStats>& s) {
         EXPECT_GT(MainSymbols(s, 257, 260), 0u);
         EXPECT_GT(MainSymbols(s, 270, 297), 0u);
     }},
    {"runs and short matches", [] { return std::vector<PackFile>{File("runs.bin", packer_test::Runs(3))}; }, false,
     PackLz,
     [](const std::vector<EntryStats>& s) {
         EXPECT_GT(s[0].mainSymbols[256], 0u) << "repeat of the last match";
         EXPECT_GT(MainSymbols(s, 261, 268), 0u) << "two-byte matches close by";
         EXPECT_GT(s[0].codeLengthSymbols[16] + s[0].codeLengthSymbols[17] + s[0].codeLengthSymbols[18], 0u);
     }},
    {"far copies", [] { return std::vector<PackFile>{File("far.bin", packer_test::FarCopies(4))}; }, false, PackLz,
     [](const std::vector<EntryStats>& s) {
         for (int bonus = 0; bonus < 4; ++bonus) EXPECT_GT(s[0].repeatBonus[bonus], 0u) << "recent, bonus " << bonus;
         for (int bonus = 0; bonus < 3; ++bonus) EXPECT_GT(s[0].matchBonus[bonus], 0u) << "match, bonus " << bonus;
         EXPECT_GT(MainSymbols(s, 258, 260), 0u) << "older recent distances";
     }},
    {"more than the window: wrap, flush, distance 1 MiB, length 260",
     [] {
         Bytes block = packer_test::RandomBytes(1 << 20, 5);
         Bytes data = block;
         data.insert(data.end(), block.begin(), block.end());
         data.insert(data.end(), block.begin(), block.begin() + 5000);
         return std::vector<PackFile>{File("big.bin", data)};
     },
     false, PackLz,
     [](const std::vector<EntryStats>& s) {
         EXPECT_EQ(s[0].farthestDistance, 1u << 20);
         EXPECT_EQ(s[0].longestMatch, 260u);
         EXPECT_GT(s[0].unpackedSize, 1048306u) << "flushed during decoding";
     }},
    {"XM-like: LZ and audio blocks in one entry",
     [] { return std::vector<PackFile>{File("tune.xm", packer_test::XmLike(6))}; }, false, PackAuto,
     [](const std::vector<EntryStats>& s) {
         EXPECT_GT(s[0].lzToAudio, 0u);
         EXPECT_GT(s[0].audioToLz, 0u);
         EXPECT_GT(s[0].audioSymbols, 0u);
     }},
    {"audio, 1 to 4 channels",
     [] {
         return std::vector<PackFile>{File("mono8.raw", packer_test::Audio(40000, 1, false, 7)),
                                      File("mono16.raw", packer_test::Audio(30000, 1, true, 8)),
                                      File("three8.raw", packer_test::Audio(20000, 3, false, 9)),
                                      File("stereo16.raw", packer_test::Audio(20000, 2, true, 10))};
     },
     false, PackAudio,
     [](const std::vector<EntryStats>& s) {
         EXPECT_GT(s[0].audioBlocks[1], 0u);
         EXPECT_GT(s[1].audioBlocks[2], 0u);
         EXPECT_GT(s[2].audioBlocks[3], 0u);
         EXPECT_GT(s[3].audioBlocks[4], 0u);
         for (const EntryStats& e : s) EXPECT_EQ(e.lzBlocks, 0u);
         EXPECT_GT(Sum(s, [](const EntryStats& e) { return e.audioToAudio; }), 0u);
     },
     0, 16384},
    {"audio chosen by auto",
     [] { return std::vector<PackFile>{File("stereo16.raw", packer_test::Audio(60000, 2, true, 11))}; }, false,
     PackAuto, [](const std::vector<EntryStats>& s) { EXPECT_GT(s[0].audioSymbols, 0u); }},
    {"solid: tables for the next entry, empty and stored entries between",
     [] {
         return std::vector<PackFile>{File("a.txt", packer_test::Text(30000, 12)),
                                      File("b.bin", packer_test::Records(2000, 13)),
                                      File("empty", Bytes{}),
                                      File("noise.bin", packer_test::RandomBytes(3000, 14)),
                                      File("c.raw", packer_test::Audio(20000, 2, false, 15)),
                                      File("d.txt", packer_test::Text(30000, 16))};
     },
     true, PackAuto,
     [](const std::vector<EntryStats>& s) {
         EXPECT_FALSE(s[0].solidFlag);
         for (size_t i = 1; i < s.size(); ++i) EXPECT_TRUE(s[i].solidFlag) << i;
         EXPECT_TRUE(s[2].stored) << "an empty entry is smallest stored";
         EXPECT_TRUE(s[3].stored) << "noise does not compress";
         EXPECT_TRUE(s[0].trailingTables);
         EXPECT_FALSE(s[5].trailingTables);
     }},
    {"solid LZ, with compressed empty entries and inherited tables",
     [] {
         Bytes tail{'t', 'h', 'e', ' ', 'e'};
         return std::vector<PackFile>{File("empty0", Bytes{}), File("a.txt", packer_test::Text(20000, 17)),
                                      File("empty1", Bytes{}), File("b.txt", tail),
                                      File("c.txt", packer_test::Text(20000, 18))};
     },
     true, PackLz,
     [](const std::vector<EntryStats>& s) {
         for (const EntryStats& e : s) EXPECT_FALSE(e.stored);
         EXPECT_TRUE(s[3].inheritedTables) << "a few common letters need no table of their own";
         EXPECT_TRUE(Sum(s, [](const EntryStats& e) { return e.trailingTables ? 1u : 0u; }) > 0);
     }},
    {"solid audio entries",
     [] {
         return std::vector<PackFile>{File("a.raw", packer_test::Audio(20000, 1, false, 19)),
                                      File("b.raw", packer_test::Audio(20000, 1, false, 20)),
                                      File("c.raw", packer_test::Audio(15000, 3, false, 21))};
     },
     true, PackAudio,
     [](const std::vector<EntryStats>& s) { EXPECT_TRUE(s[0].trailingTables || s[1].inheritedTables); }},
    {"stored",
     [] {
         return std::vector<PackFile>{File("a.txt", packer_test::Text(5000, 22)), File("empty", Bytes{})};
     },
     false, PackStore,
     [](const std::vector<EntryStats>& s) {
         for (const EntryStats& e : s) {
             EXPECT_TRUE(e.stored);
             EXPECT_EQ(e.packedSize, e.unpackedSize);
         }
     }},
    {"entries shorter than the finders' hashes",
     [] {
         std::vector<PackFile> files;
         for (uint32_t n = 1; n <= 12; ++n) {
             Bytes data(n, 'a');
             for (uint32_t i = 0; i < n; ++i) data[i] = static_cast<unsigned char>("abcab"[i % 5]);
             files.push_back(File("tiny" + std::to_string(n), data));
         }
         files.push_back(File("run9", Bytes(9, 'z')));
         return files;
     },
     false, PackLz,
     [](const std::vector<EntryStats>& s) {
         for (const EntryStats& e : s) EXPECT_FALSE(e.stored);
         EXPECT_GT(s.back().mainSymbols[256] + MainSymbols(s, 257, 260) + MainSymbols(s, 270, 297), 0u)
             << "the run is a match";
     }},
    {"a run of one byte across the end of a piece",
     [] {
         Bytes data = packer_test::Text(1000000, 23);
         data.insert(data.end(), 100000, 0x20);
         Bytes tail = packer_test::Text(20000, 24);
         data.insert(data.end(), tail.begin(), tail.end());
         return std::vector<PackFile>{File("run.txt", data)};
     },
     false, PackLz,
     [](const std::vector<EntryStats>& s) {
         EXPECT_GT(s[0].mainSymbols[256], 300u) << "the run is the last match again and again";
         EXPECT_LT(s[0].packedSize, s[0].unpackedSize / 3);
     }},
    {"compressed empty entry", [] { return std::vector<PackFile>{File("empty", Bytes{})}; }, false, PackLz,
     [](const std::vector<EntryStats>& s) {
         EXPECT_FALSE(s[0].stored);
         EXPECT_GT(s[0].packedSize, 0u) << "still starts with a table block";
     }},
};

// The cases were made to exercise the stream of the best level; the other levels are checked on
// the same inputs for the round trip only.
PackOptions OptionsFor(const Case& c, int level = kPackLevelBest) {
    PackOptions options;
    options.solid = c.solid;
    options.level = level;
    options.method = c.method;
    if (c.lzBlockSymbols != 0) options.lzBlockSymbols = c.lzBlockSymbols;
    if (c.audioBlockBytes != 0) options.audioBlockBytes = c.audioBlockBytes;
    return options;
}

// Last entry first: in a solid archive that walks the whole chain from a fresh start.
void ExpectEveryEntryExtracts(const std::vector<PackFile>& files, std::vector<unsigned char>& archive,
                              const std::vector<EntryStats>& stats) {
    ASSERT_EQ(stats.size(), files.size());
    for (size_t i = files.size(); i-- > 0;) {
        SCOPED_TRACE(files[i].name);
        MemoryArchive memory{archive.data(), static_cast<uint32_t>(archive.size()), 0};
        unsigned char* data = nullptr;
        uint32_t size = 0;
        ASSERT_EQ(ExtractEntry(data, size, files[i].name.c_str(), memory), 1);
        Bytes got(data, data + size);
        delete[] data;
        EXPECT_TRUE(got == files[i].data) << "size " << got.size() << " of " << files[i].data.size();
        EXPECT_EQ(stats[i].unpackedSize, files[i].data.size());
    }
}

class PackerRoundTrip : public testing::TestWithParam<Case> {};

TEST_P(PackerRoundTrip, EveryEntryExtractsExactly) {
    const Case& c = GetParam();
    std::vector<PackFile> files = c.files();
    std::vector<unsigned char> archive;
    std::vector<EntryStats> stats;
    std::string error;
    ASSERT_EQ(PackArchive(files, OptionsFor(c), archive, &stats, &error), 1) << error;
    ExpectEveryEntryExtracts(files, archive, stats);
    c.expect(stats);
}

// Every level, the store level included, on every case: the entries come back exactly, and
// level 0 stores them all whatever the method.
TEST_P(PackerRoundTrip, EveryLevelExtractsExactly) {
    const Case& c = GetParam();
    std::vector<PackFile> files = c.files();
    for (int level = kPackLevelStore; level < kPackLevelBest; ++level) {
        SCOPED_TRACE("level " + std::to_string(level));
        std::vector<unsigned char> archive;
        std::vector<EntryStats> stats;
        std::string error;
        ASSERT_EQ(PackArchive(files, OptionsFor(c, level), archive, &stats, &error), 1) << error;
        ExpectEveryEntryExtracts(files, archive, stats);
        if (level == kPackLevelStore) {
            for (const EntryStats& e : stats) EXPECT_TRUE(e.stored);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, PackerRoundTrip, testing::ValuesIn(cases), [](const auto& info) {
    std::string name;
    for (const char* p = info.param.name; *p != 0 && name.size() < 40; ++p) {
        if ((*p >= 'a' && *p <= 'z') || (*p >= 'A' && *p <= 'Z') || (*p >= '0' && *p <= '9')) name += *p;
    }
    return name;
});

// Over the whole table of cases, packed by the shortest-path parse of the best level and by the
// lazy parse of the level below it, every symbol of the main alphabet beyond the literals, every
// block kind, both keep flags and every run symbol of the code lengths was written at least once.
// (The shortest path seldom takes two-byte matches from the middle of their range, where two
// literals cost about as much.)
TEST(PackerCorpus, UsesEverySymbolAndBlockKind) {
    std::vector<EntryStats> all;
    for (const Case& c : cases) {
        for (int level : {kPackLevelBest, kPackLevelBest - 1}) {
            PackOptions options = OptionsFor(c, level);
            std::vector<unsigned char> archive;
            std::vector<EntryStats> stats;
            ASSERT_EQ(PackArchive(c.files(), options, archive, &stats, nullptr), 1) << c.name;
            all.insert(all.end(), stats.begin(), stats.end());
        }
    }
    for (uint32_t symbol = 256; symbol < 298; ++symbol) {
        EXPECT_GT(MainSymbols(all, symbol, symbol), 0u) << "main symbol " << symbol;
    }
    for (uint32_t channels = 1; channels <= 4; ++channels) {
        EXPECT_GT(Sum(all, [&](const EntryStats& e) { return e.audioBlocks[channels]; }), 0u) << channels;
    }
    EXPECT_GT(Sum(all, [](const EntryStats& e) { return e.audioSwitches; }), 0u);
    for (int keep = 0; keep < 2; ++keep) {
        EXPECT_GT(Sum(all, [&](const EntryStats& e) { return e.keepFlag[keep]; }), 0u) << "keep flag " << keep;
    }
    for (int symbol = 16; symbol <= 18; ++symbol) {
        EXPECT_GT(Sum(all, [&](const EntryStats& e) { return e.codeLengthSymbols[symbol]; }), 0u) << symbol;
    }
}

// The decoder reads the tables written at the end of an entry only when it counts five valid
// bytes from its position; right after a refill that found no more packed bytes it counts none.
// An entry of about 8 KiB of literals ends there, and must be padded for the next entry (a run,
// which the tables of random bytes cannot code) to come out right. The exact size depends on the packer's choices, so a
// few are tried.
TEST(PackerArchive, TrailingTablesRightAfterTheLastRefillArePadded) {
    bool padded = false;
    for (uint32_t n = 8060; n < 8200 && !padded; ++n) {
        std::vector<PackFile> files{File("a", packer_test::RandomBytes(n, 1)), File("b", Bytes(300, 'a'))};
        PackOptions options;
        options.solid = true;
        options.level = kPackLevelBest;
        options.method = PackLz;
        std::vector<unsigned char> archive;
        std::vector<EntryStats> stats;
        ASSERT_EQ(PackArchive(files, options, archive, &stats, nullptr), 1);
        if (stats[0].paddingBytes == 0) continue;
        padded = true;
        ASSERT_TRUE(stats[0].trailingTables);
        MemoryArchive memory{archive.data(), static_cast<uint32_t>(archive.size()), 0};
        unsigned char* data = nullptr;
        uint32_t size = 0;
        ASSERT_EQ(ExtractEntry(data, size, "b", memory), 1) << n;
        EXPECT_TRUE(Bytes(data, data + size) == files[1].data);
        delete[] data;
    }
    EXPECT_TRUE(padded);
}

TEST(PackerArchive, RejectsLevelsOutsideTheTable) {
    std::vector<PackFile> files{File("a", Bytes{1, 2, 3})};
    for (int level : {-1, kPackLevelBest + 1}) {
        PackOptions options;
        options.level = level;
        std::vector<unsigned char> archive;
        std::string error;
        EXPECT_EQ(PackArchive(files, options, archive, nullptr, &error), 0) << level;
        EXPECT_FALSE(error.empty());
    }
}

TEST(PackerArchive, RejectsNamesTheReaderCannotHold) {
    std::vector<unsigned char> archive;
    std::string error;
    std::vector<PackFile> files{File(std::string(260, 'n'), Bytes{1, 2, 3})};
    EXPECT_EQ(PackArchive(files, PackOptions{}, archive, nullptr, &error), 0);
    EXPECT_FALSE(error.empty());
    files[0].name.clear();
    EXPECT_EQ(PackArchive(files, PackOptions{}, archive, nullptr, &error), 0);
}

TEST(PackerArchive, AutoIsNeverLargerThanStoredOrLz) {
    std::vector<PackFile> files{File("tune.xm", packer_test::XmLike(30)), File("text", packer_test::Text(40000, 31)),
                                File("noise", packer_test::RandomBytes(4000, 32))};
    auto packed = [&](PackMethod method) {
        PackOptions options;
        options.method = method;
        std::vector<unsigned char> archive;
        std::vector<EntryStats> stats;
        EXPECT_EQ(PackArchive(files, options, archive, &stats, nullptr), 1);
        return stats;
    };
    std::vector<EntryStats> autoStats = packed(PackAuto);
    std::vector<EntryStats> lzStats = packed(PackLz);
    for (size_t i = 0; i < files.size(); ++i) {
        SCOPED_TRACE(files[i].name);
        EXPECT_LE(autoStats[i].packedSize, lzStats[i].packedSize);
        EXPECT_LE(autoStats[i].packedSize, autoStats[i].unpackedSize);
    }
}

// An entry that is audio throughout gets audio blocks at every compressing level, the fast ones
// included, and packs clearly smaller than LZ alone makes it; text gets none.
TEST(PackerArchive, EveryLevelFindsAudioThatIsAudioThroughout) {
    std::vector<PackFile> files{File("wide", packer_test::Audio(60000, 2, true, 33)),
                                File("text", packer_test::Text(60000, 34))};
    for (int level = 1; level <= kPackLevelBest; ++level) {
        SCOPED_TRACE("level " + std::to_string(level));
        PackOptions options;
        options.level = level;
        std::vector<unsigned char> archive;
        std::vector<EntryStats> stats;
        ASSERT_EQ(PackArchive(files, options, archive, &stats, nullptr), 1);
        ExpectEveryEntryExtracts(files, archive, stats);
        uint64_t audioBlocks = 0;
        for (uint64_t n : stats[0].audioBlocks) audioBlocks += n;
        EXPECT_GT(audioBlocks, 0u);
        for (uint64_t n : stats[1].audioBlocks) EXPECT_EQ(n, 0u);
        options.method = PackLz;
        std::vector<EntryStats> lzStats;
        ASSERT_EQ(PackArchive(files, options, archive, &lzStats, nullptr), 1);
        EXPECT_LT(stats[0].packedSize, lzStats[0].packedSize * 3 / 4);
    }
}

// The fastest level fills its tables with the history of a solid archive: an entry that repeats
// the one before is coded as copies from it.
TEST(PackerFastLevel, FindsTheEntryBeforeInASolidArchive) {
    Bytes text = packer_test::Text(300000, 45);
    std::vector<PackFile> files{File("a", text), File("b", text)};
    PackOptions options;
    options.level = 1;
    options.solid = true;
    std::vector<unsigned char> archive;
    std::vector<EntryStats> stats;
    std::string error;
    ASSERT_EQ(PackArchive(files, options, archive, &stats, &error), 1) << error;
    ExpectEveryEntryExtracts(files, archive, stats);
    EXPECT_FALSE(stats[1].stored);
    EXPECT_LT(stats[1].packedSize, text.size() / 20);
}

}  // namespace

namespace {

// Hands out at most `step` bytes per read, and fails after `failAfter` bytes when that is set.
class TrickleSource : public PackSource {
public:
    TrickleSource(const Bytes& data, size_t step, size_t failAfter = SIZE_MAX)
        : data_(data), step_(step), failAfter_(failAfter) {}
    bool Read(unsigned char* buffer, size_t size, size_t& got, std::string& error) override {
        if (pos_ >= failAfter_) {
            error = "disk on fire";
            return false;
        }
        got = std::min({size, step_, data_.size() - pos_});
        std::copy(data_.begin() + static_cast<long>(pos_), data_.begin() + static_cast<long>(pos_ + got), buffer);
        pos_ += got;
        return true;
    }

private:
    const Bytes& data_;
    size_t step_;
    size_t failAfter_;
    size_t pos_ = 0;
};

class BytesSink : public PackSink {
public:
    Bytes bytes;
    bool Write(const unsigned char* data, size_t size, std::string&) override {
        bytes.insert(bytes.end(), data, data + size);
        return true;
    }
    bool WriteAt(uint64_t offset, const unsigned char* data, size_t size, std::string&) override {
        EXPECT_LE(offset + size, bytes.size()) << "only what was written is written again";
        std::copy(data, data + size, bytes.begin() + static_cast<long>(offset));
        return true;
    }
};

// The archive does not depend on how the source hands out its bytes, and entries of several
// pieces (the second one longer than the window) come back exactly in a solid archive; progress is
// reported piece by piece up to the whole input.
TEST(PackerStream, SameArchiveWhateverTheReadSizes) {
    std::vector<PackFile> files{File("text", packer_test::Text(300000, 40)), File("big", packer_test::FarCopies(41)),
                                File("more", packer_test::Text(1200000, 42))};
    for (int level : {1, 3}) {
        SCOPED_TRACE(level);
        PackOptions options;
        options.solid = true;
        options.level = level;
        std::vector<unsigned char> whole;
        std::vector<EntryStats> stats;
        ASSERT_EQ(PackArchive(files, options, whole, &stats, nullptr), 1);
        ExpectEveryEntryExtracts(files, whole, stats);

        std::vector<TrickleSource> sources;
        sources.reserve(files.size());
        std::vector<PackInput> inputs;
        for (const PackFile& f : files) {
            sources.emplace_back(f.data, 7777);
            inputs.push_back({f.name, &sources.back()});
        }
        std::vector<PackProgress> reports;
        options.progress = [&](const PackProgress& p) { reports.push_back(p); };
        BytesSink sink;
        std::string error;
        ASSERT_EQ(PackStream(inputs, options, sink, nullptr, &error), 1) << error;
        EXPECT_TRUE(sink.bytes == whole);
        ASSERT_GE(reports.size(), 4u) << "one report per piece";
        for (size_t i = 1; i < reports.size(); ++i) EXPECT_GE(reports[i].bytesIn, reports[i - 1].bytesIn);
        EXPECT_EQ(reports.back().bytesIn, 300000u + files[1].data.size() + 1200000u);
    }
}

TEST(PackerStream, AReadErrorFailsWithItsReason) {
    Bytes data = packer_test::Text(3000000, 43);
    for (size_t failAfter : {size_t{0}, size_t{2000000}}) {
        TrickleSource source(data, 1 << 20, failAfter);
        BytesSink sink;
        std::string error;
        EXPECT_EQ(PackStream({{"text", &source}}, PackOptions{}, sink, nullptr, &error), 0);
        EXPECT_NE(error.find("disk on fire"), std::string::npos) << error;
    }
}

}  // namespace
