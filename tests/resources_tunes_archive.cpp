// resources/tunes.rar: a solid RAR 2.0 archive of exactly the five tunes, in tune-table order,
// each compressed, and the program's reader gives every one back byte for byte.
#include "archive/archive.h"
#include "tests/resources_tunes_io.h"

#include <gtest/gtest.h>

namespace {

struct Entry {
    std::string name;
    uint16_t flags = 0;
    uint32_t packed = 0;
    uint32_t unpacked = 0;
    uint8_t method = 0;
};

uint32_t Get(const std::vector<uint8_t>& b, size_t pos, int bytes) {
    uint32_t v = 0;
    for (int i = 0; i < bytes; ++i) v |= static_cast<uint32_t>(b.at(pos + i)) << (8 * i);
    return v;
}

// The file headers of the archive, in stored order; fails the test on a malformed block.
std::vector<Entry> ListEntries(const std::vector<uint8_t>& b, uint16_t& mainFlags) {
    std::vector<Entry> entries;
    static const uint8_t marker[7] = {0x52, 0x61, 0x72, 0x21, 0x1A, 0x07, 0x00};
    if (b.size() < 20 || !std::equal(marker, marker + 7, b.begin())) {
        ADD_FAILURE() << "no RAR marker";
        return entries;
    }
    EXPECT_EQ(b[9], 0x73);
    mainFlags = static_cast<uint16_t>(Get(b, 10, 2));
    size_t pos = 7 + Get(b, 12, 2);
    while (pos + 7 <= b.size()) {
        const uint8_t type = b[pos + 2];
        const uint16_t flags = static_cast<uint16_t>(Get(b, pos + 3, 2));
        const uint32_t headSize = Get(b, pos + 5, 2);
        uint32_t added = 0;
        if ((flags & 0x8000) || type == 0x74) {
            if (pos + 11 > b.size()) break;
            added = Get(b, pos + 7, 4);
        }
        if (type == 0x74) {
            if (pos + 32 > b.size()) break;
            Entry e;
            e.flags = flags;
            e.packed = added;
            e.unpacked = Get(b, pos + 11, 4);
            e.method = b[pos + 25];
            const uint32_t nameSize = Get(b, pos + 26, 2);
            if (pos + 32 + nameSize > b.size()) break;
            e.name.assign(b.begin() + static_cast<long>(pos + 32), b.begin() + static_cast<long>(pos + 32 + nameSize));
            entries.push_back(e);
        }
        if (headSize < 7) {
            ADD_FAILURE() << "block at " << pos << " with a header size below 7";
            break;
        }
        pos += headSize + static_cast<size_t>(added);
    }
    EXPECT_LE(pos, b.size()) << "the last block runs past the end";
    return entries;
}

std::vector<uint8_t> Archive() { return ReadWholeFile(std::string(ZUMBALO_SOURCE_DIR) + "/resources/tunes.rar"); }

TEST(ResourcesTunesArchive, HoldsTheFiveTunesInTableOrderCompressedAndSolid) {
    const std::vector<uint8_t> bytes = Archive();
    ASSERT_FALSE(bytes.empty()) << "resources/tunes.rar missing";
    uint16_t mainFlags = 0;
    const std::vector<Entry> entries = ListEntries(bytes, mainFlags);
    EXPECT_TRUE(mainFlags & 0x0008) << "solid archive";
    ASSERT_EQ(entries.size(), 5u);
    for (size_t i = 0; i < entries.size(); ++i) {
        SCOPED_TRACE(tuneFileNames[i]);
        EXPECT_EQ(entries[i].name, tuneFileNames[i]);
        EXPECT_NE(entries[i].method, 0x30) << "compressed, not stored";
        EXPECT_LT(entries[i].packed, entries[i].unpacked);
        EXPECT_EQ(entries[i].unpacked, ReadWholeFile(TunePath(tuneFileNames[i])).size());
        EXPECT_EQ((entries[i].flags & 0x10) != 0, i > 0) << "each entry after the first continues the last";
    }
}

TEST(ResourcesTunesArchive, ExtractEntryGivesBackEachTuneByteForByte) {
    std::vector<uint8_t> bytes = Archive();
    ASSERT_FALSE(bytes.empty());
    // In the order a listener might click, last first, so each extraction walks the solid chain.
    for (int i = 4; i >= 0; --i) {
        SCOPED_TRACE(tuneFileNames[i]);
        MemoryArchive archive{bytes.data(), static_cast<uint32_t>(bytes.size()), 0};
        unsigned char* data = nullptr;
        uint32_t size = 0;
        ASSERT_EQ(ExtractEntry(data, size, tuneFileNames[i], archive), 1);
        const std::vector<uint8_t> got(data, data + size);
        delete[] data;
        EXPECT_TRUE(got == ReadWholeFile(TunePath(tuneFileNames[i])));
    }
}

}  // namespace
