// The one-pass walk against ExtractEntry, entry by entry, over archives of every level, solid and
// not, whole and damaged.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "archive/format.h"
#include "tests/core_builder.h"
#include "tests/core_corpus.h"
#include "tests/core_walk_check.h"

using namespace core_test;

namespace {

std::vector<std::pair<std::string, CorpusBytes>> SampleFiles() {
    return {{"text.txt", EnglishText(30000)},         {"empty", {}},
            {"sound.raw", AudioLike(8000, 2, false)}, {"mixed.bin", MixedData(20000)},
            {"more.txt", EnglishText(5000, 7)},       {"last.bin", MixedData(3000, 3)}};
}

CorpusBytes Packed(bool solid, int level) {
    return PackWith(SampleFiles(), "auto", solid, level == 5 ? 8 : 0, 3000, level);
}

// Archive offsets of the file headers, found by the block sizes.
std::vector<size_t> FileHeaderOffsets(const CorpusBytes& a) {
    std::vector<size_t> offsets;
    size_t pos = 7 + (a[12] | (a[13] << 8));
    while (pos + kFileHeaderFixedSize <= a.size()) {
        uint32_t headSize = a[pos + 5] | (a[pos + 6] << 8);
        uint32_t add = a[pos + 7] | (a[pos + 8] << 8) | (a[pos + 9] << 16) | (static_cast<uint32_t>(a[pos + 10]) << 24);
        if (a[pos + 2] == kFileHeaderType) offsets.push_back(pos);
        pos += headSize + ((a[pos + 4] & 0x80) != 0 ? add : 0);
    }
    return offsets;
}

TEST(Walk, AgreesWithExtractEntryAtEveryLevel) {
    for (bool solid : {false, true}) {
        for (int level = 0; level <= 5; ++level) {
            SCOPED_TRACE(std::string(solid ? "solid" : "not solid") + ", level " + std::to_string(level));
            CorpusBytes archive = Packed(solid, level);
            ASSERT_FALSE(archive.empty());
            WalkRecord record = WalkAll(archive);
            std::vector<std::pair<std::string, CorpusBytes>> files = SampleFiles();
            ASSERT_EQ(record.entries.size(), files.size());
            for (size_t i = 0; i < files.size(); ++i) {
                EXPECT_EQ(record.entries[i].name, files[i].first);
                EXPECT_EQ(record.entries[i].status, ExtractError::None) << files[i].first;
                EXPECT_TRUE(record.entries[i].bytes == files[i].second) << files[i].first;
            }
            EXPECT_EQ(record.endReason, ExtractError::NoSuchEntry);
            size_t compared = 0;
            EXPECT_EQ(WalkDisagreement(archive, 1, &compared), "");
            EXPECT_EQ(compared, files.size());
            // Entries passed over still leave the solid state the next ones need.
            EXPECT_EQ(WalkDisagreement(archive, 3), "");
        }
    }
}

TEST(Walk, AgreesWithExtractEntryOnThePackerCorpus) {
    for (const CorpusArchive& a : PackerCorpus()) {
        SCOPED_TRACE(a.what);
        WalkRecord record = WalkAll(a.archive);
        ASSERT_EQ(record.entries.size(), a.names.size());
        for (size_t i = 0; i < a.names.size(); ++i) {
            EXPECT_EQ(record.entries[i].status, ExtractError::None) << a.names[i];
            EXPECT_TRUE(record.entries[i].bytes == a.contents[i]) << a.names[i];
            // Bytes come as the window is flushed, never as a whole entry held at once.
            EXPECT_LE(record.entries[i].largestPiece, 1u << 20) << a.names[i];
        }
        EXPECT_EQ(WalkDisagreement(a.archive, 1), "");
    }
}

struct Damage {
    const char* what;
    std::function<void(CorpusBytes&, const std::vector<size_t>&)> apply;
};

void Put32(CorpusBytes& a, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) a[at + i] = static_cast<unsigned char>(v >> (8 * i));
}

TEST(Walk, AgreesWithExtractEntryOnDamagedArchives) {
    const Damage damages[] = {
        {"a flipped byte in the third entry's data",
         [](CorpusBytes& a, const std::vector<size_t>& at) { a[at[2] + kFileHeaderFixedSize + 9 + 40] ^= 0x5A; }},
        {"a wrong CRC-32 on the first entry",
         [](CorpusBytes& a, const std::vector<size_t>& at) { a[at[0] + 16] ^= 1; }},
        {"UNP_VER 21 on the second entry", [](CorpusBytes& a, const std::vector<size_t>& at) { a[at[1] + 24] = 21; }},
        // Neither is a failure by itself: the CRC-32 decides, and then the header gives the reason.
        {"an unknown method and a wrong CRC-32 on the fourth entry",
         [](CorpusBytes& a, const std::vector<size_t>& at) { a[at[3] + 25] = 0x39, a[at[3] + 16] ^= 1; }},
        {"the encrypted flag and a wrong CRC-32 on the fourth entry",
         [](CorpusBytes& a, const std::vector<size_t>& at) { a[at[3] + 3] |= kFileEncrypted, a[at[3] + 16] ^= 1; }},
        {"an UNP_SIZE no data could give on the third entry",
         [](CorpusBytes& a, const std::vector<size_t>& at) { Put32(a, at[2] + 11, 0x7FFFFFF0u); }},
        {"a HEAD_SIZE below 7 on the fifth entry",
         [](CorpusBytes& a, const std::vector<size_t>& at) { a[at[4] + 5] = 3, a[at[4] + 6] = 0; }},
        {"a sub-block type on the fifth entry",
         [](CorpusBytes& a, const std::vector<size_t>& at) { a[at[4] + 2] = kSubBlockType; }},
        {"cut inside the fourth entry's data",
         [](CorpusBytes& a, const std::vector<size_t>& at) { a.resize(at[3] + kFileHeaderFixedSize + 200); }},
        {"cut inside the sixth entry's name",
         [](CorpusBytes& a, const std::vector<size_t>& at) { a.resize(at[5] + 34); }},
    };
    for (bool solid : {false, true}) {
        for (int level : {1, 3, 5}) {
            CorpusBytes whole = Packed(solid, level);
            std::vector<size_t> offsets = FileHeaderOffsets(whole);
            ASSERT_EQ(offsets.size(), 6u);
            for (const Damage& damage : damages) {
                SCOPED_TRACE(std::string(damage.what) + (solid ? ", solid" : "") + ", level " + std::to_string(level));
                CorpusBytes archive = whole;
                damage.apply(archive, offsets);
                WalkRecord record = WalkAll(archive);
                bool failed = record.endReason != ExtractError::NoSuchEntry;
                for (const WalkedEntry& e : record.entries) failed = failed || e.status != ExtractError::None;
                EXPECT_TRUE(failed) << "the damage went unnoticed";
                EXPECT_EQ(WalkDisagreement(archive, 1), "");
                EXPECT_EQ(WalkDisagreement(archive, 2), "");
            }
        }
    }
}

TEST(Walk, ArchivesThatCannotBeOpenedEndAtOnce) {
    const std::pair<const char*, CorpusBytes> cases[] = {
        {"empty", {}},
        {"too short for a marker", {0x52, 0x61, 0x72}},
        {"a marker without its main header", {0x52, 0x61, 0x72, 0x21, 0x1A, 0x07, 0x00, 0x01}},
        {"no marker", CorpusBytes(40, 'x')},
    };
    for (const auto& [what, archive] : cases) {
        SCOPED_TRACE(what);
        WalkRecord record = WalkAll(archive);
        EXPECT_TRUE(record.entries.empty());
        EXPECT_NE(record.endReason, ExtractError::None);
        EXPECT_EQ(WalkDisagreement(archive, 1), "");
    }
}

TEST(Walk, AStoredEntryCutShortGivesNothingAsACopyDoes) {
    Bytes data = BytesOf("stored bytes that end early in the archive");
    Bytes archive = Archive({StoredEntry("cut", data)});
    archive.resize(archive.size() - 5);
    WalkRecord record = WalkAll(archive);
    ASSERT_EQ(record.entries.size(), 1u);
    EXPECT_EQ(record.entries[0].status, ExtractError::StreamEnded);
    EXPECT_TRUE(record.entries[0].bytes.empty());
    EXPECT_EQ(WalkDisagreement(archive, 1), "");
}

}  // namespace
