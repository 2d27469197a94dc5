// The archive walk: reading bytes, markers, the block search, names, stored entries and the
// failure rule of ExtractEntry.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "archive/reader.h"
#include "tests/core_builder.h"

using namespace core_test;

namespace {

void ExpectFailure(const Extraction& e) {
    EXPECT_EQ(e.result, 0);
    EXPECT_TRUE(e.dataNull);
    EXPECT_EQ(e.size, 0u);
}

void ExpectSuccess(const Extraction& e, const Bytes& data) {
    EXPECT_EQ(e.result, 1);
    EXPECT_FALSE(e.dataNull);
    EXPECT_EQ(e.size, data.size());
    EXPECT_EQ(e.data, data);
}

const Bytes kHello = BytesOf("Hello, stored world!");

}  // namespace

TEST(Crc, StandardCheckValueAndTable) {
    EXPECT_EQ(::Crc32(reinterpret_cast<const unsigned char*>("123456789"), 9), 0xCBF43926u);
    BuildCrcTable();
    EXPECT_EQ(crcTable[0], 0u);
    EXPECT_EQ(crcTable[1], 0x77073096u);
    EXPECT_EQ(crcTable[255], 0x2D02EF8Du);
    const char* text = "123456789";
    uint32_t crc = ~UpdateCrc(0xFFFFFFFFu, reinterpret_cast<const unsigned char*>(text), 9);
    EXPECT_EQ(crc, 0xCBF43926u);
    // No inversion inside: updating in two pieces is the same as one.
    uint32_t split = UpdateCrc(UpdateCrc(0xFFFFFFFFu, reinterpret_cast<const unsigned char*>(text), 4),
                               reinterpret_cast<const unsigned char*>(text) + 4, 5);
    EXPECT_EQ(~split, 0xCBF43926u);
    EXPECT_EQ(UpdateCrc(0x12345678u, nullptr, 0), 0x12345678u);

    // Sixteen bytes per step, runs folded 64 or 128 bytes per step, or one byte at a time: the same
    // register for every length, alignment and start register.
    Bytes data(1200);
    for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<unsigned char>(i * 131 + (i >> 3));
    for (size_t start = 0; start < 9; ++start) {
        for (size_t length = 0; length + start <= data.size(); length += 7) {
            Bytes piece(data.begin() + static_cast<long>(start), data.begin() + static_cast<long>(start + length));
            ASSERT_EQ(~UpdateCrc(0xFFFFFFFFu, data.data() + start, static_cast<uint32_t>(length)), Crc32(piece))
                << start << "+" << length;
            ASSERT_EQ(::Crc32(data.data() + start, length), Crc32(piece)) << start << "+" << length;
            uint32_t byByte = 0x89ABCDEFu;
            for (unsigned char b : piece) byByte = crcTable[(byByte ^ b) & 0xFF] ^ (byByte >> 8);
            ASSERT_EQ(UpdateCrc(0x89ABCDEFu, data.data() + start, static_cast<uint32_t>(length)), byByte)
                << start << "+" << length;
        }
    }
}

TEST(ReadArchiveBytes, AllOrNothing) {
    unsigned char data[10] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
    struct Case {
        uint32_t offset, length, expected, offsetAfter;
    } cases[] = {
        {0, 0, 0, 0},           {0, 10, 10, 10}, {3, 7, 7, 10},
        {3, 8, 0, 3},           {10, 1, 0, 10},  {0xFFFFFFF0u, 0x20, 0, 0xFFFFFFF0u},  // no wrap-around of the sum
        {4, 0xFFFFFFFFu, 0, 4},
    };
    for (const Case& c : cases) {
        MemoryArchive archive{data, 10, c.offset};
        unsigned char out[10] = {};
        uint32_t length = c.length > 10 ? 10 : c.length;
        EXPECT_EQ(ReadArchiveBytes(archive, out, c.length), c.expected) << c.offset << "+" << c.length;
        EXPECT_EQ(archive.offset, c.offsetAfter);
        if (c.expected) {
            EXPECT_EQ(std::memcmp(out, data + c.offset, length), 0);
        }
    }
}

TEST(ReadPacked, LimitedToPackedLeft) {
    unsigned char data[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    MemoryArchive archive{data, 8, 2};
    extractionState.archive = &archive;
    unsigned char out[8] = {};

    extractionState.packedLeft = 4;
    EXPECT_EQ(ReadPacked(out, 0), 0);
    EXPECT_EQ(ReadPacked(out, 100), 4);
    EXPECT_EQ(out[0], 3);
    EXPECT_EQ(out[3], 6);
    EXPECT_EQ(extractionState.packedLeft, 0u);
    EXPECT_EQ(ReadPacked(out, 1), 0);

    // A request the archive cannot supply yields nothing and leaves packedLeft.
    extractionState.packedLeft = 5;
    EXPECT_EQ(ReadPacked(out, 5), 0);
    EXPECT_EQ(extractionState.packedLeft, 5u);
    EXPECT_EQ(ReadPacked(out, 2), 2);
    EXPECT_EQ(extractionState.packedLeft, 3u);

    MemoryArchive empty{nullptr, 8, 0};
    extractionState.archive = &empty;
    EXPECT_EQ(ReadPacked(out, 1), 0);
    extractionState.archive = nullptr;
}

TEST(CheckMarker, MarkersAndMainHeader) {
    struct Case {
        Bytes marker;
        size_t headerBytes;
        int expected;
    } cases[] = {
        {RarMarker(), 13, 1},
        {BytesOf("VortaX!"), 13, 1},
        {RarMarker(), 12, 0},
        {BytesOf("VortaX?"), 13, 0},
        {{0x52, 0x45, 0x7E, 0x5E, 0, 0, 0}, 13, 0},  // the older format's marker
        {{0x52, 0x61, 0x72, 0x21, 0x1A, 0x07}, 0, 0},
    };
    for (const Case& c : cases) {
        Bytes archive = c.marker;
        Bytes header = MainHeaderBytes(0x0008, 0x1D);
        archive.insert(archive.end(), header.begin(), header.begin() + static_cast<long>(c.headerBytes));
        MemoryArchive memory{archive.data(), static_cast<uint32_t>(archive.size()), 0};
        extractionState.archive = &memory;
        extractionState.mainHeader = {};
        EXPECT_EQ(CheckMarker(), c.expected);
        if (c.expected) {
            EXPECT_EQ(memory.offset, 20u);
            EXPECT_EQ(extractionState.mainHeader.headCrc, 0x1234);
            EXPECT_EQ(extractionState.mainHeader.headType, 0x73);
            EXPECT_EQ(extractionState.mainHeader.headFlags, 0x0008);
            EXPECT_EQ(extractionState.mainHeader.headSize, 0x1D);
        }
    }
    extractionState.archive = nullptr;
}

TEST(CompareEntryNames, CaseAndSeparators) {
    struct Case {
        const char* wanted;
        const char* stored;
        int expected;
    } cases[] = {
        {"tune.xm", "TUNE.XM", 0},
        {"dir/a_b.xm", "DIR\\A/B.xm", 0},
        {"a\\b", "a_b", 0},
        {"", "", 0},
        {"\xE9t\xE9.xm", "\xE9T\xE9.XM", 0},
        {"\xE9t\xE9.xm", "\xC9t\xC9.xm", 1},  // no case folding above 0x7F
        {"abc", "abd", -1},
        {"abd", "abc", 1},
        {"ab", "abc", -1},
        {"abc", "ab", 1},
        {"a~", "a\x80", -1},  // unsigned comparison
        {"a[", "a_", -1},     // '_' (0x5F) compares as itself after folding
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CompareEntryNames(c.wanted, c.stored), c.expected) << c.wanted << " / " << c.stored;
    }
}

class FindFileHeaderTest : public ::testing::Test {
protected:
    void Search(const Bytes& bytes, uint32_t start = 0) {
        archive_ = bytes;
        memory_ = MemoryArchive{archive_.data(), static_cast<uint32_t>(archive_.size()), start};
        extractionState.archive = &memory_;
        outcome_ = FindFileHeader();
    }
    void TearDown() override { extractionState.archive = nullptr; }

    Bytes archive_;
    MemoryArchive memory_{};
    HeaderSearch outcome_ = HeaderSearch::NoHeader;
};

TEST_F(FindFileHeaderTest, FindsHeaderAndStopsAfterName) {
    Entry entry = StoredEntry("song.xm", kHello);
    Bytes bytes = FileHeaderBytes(entry);
    Append(bytes, entry.packed);
    Search(bytes);
    ASSERT_EQ(outcome_, HeaderSearch::HeaderFound);
    EXPECT_STREQ(extractionState.entryName, "song.xm");
    EXPECT_EQ(memory_.offset, 32u + 7u);
    EXPECT_EQ(extractionState.nextBlock, 32u + 7u + kHello.size());
    EXPECT_EQ(extractionState.fileHeader.unpSize, kHello.size());
    EXPECT_EQ(extractionState.fileHeader.packSize, kHello.size());
    EXPECT_EQ(extractionState.fileHeader.fileCrc, Crc32(kHello));
    EXPECT_EQ(extractionState.fileHeader.unpVer, 20);
    EXPECT_EQ(extractionState.fileHeader.method, 0x30);
    EXPECT_EQ(extractionState.fileHeader.ftime, 0x5A5A5A5Au);
    EXPECT_EQ(extractionState.fileHeader.attr, 0x20u);
    EXPECT_EQ(extractionState.fileHeader.hostOs, 2);
}

TEST_F(FindFileHeaderTest, PassesOverOtherBlocks) {
    Bytes filler(40, 0xAB);
    Bytes bytes = OtherBlock(0x7A, 3, filler, true);  // added data skipped through ADD_SIZE
    Append(bytes, OtherBlock(0x75, 30, {}, false));
    uint32_t headerAt = static_cast<uint32_t>(bytes.size());
    Entry entry = StoredEntry("x", kHello);
    Append(bytes, FileHeaderBytes(entry));
    Append(bytes, entry.packed);
    Search(bytes);
    ASSERT_EQ(outcome_, HeaderSearch::HeaderFound);
    EXPECT_EQ(memory_.offset, headerAt + 33);
}

TEST_F(FindFileHeaderTest, WithoutAddSizeFlagTheDataIsReadAsABlock) {
    // The data after a block without bit 0x8000 is taken as the next block: here a HEAD_SIZE of 0.
    Bytes bytes = OtherBlock(0x7A, 0, Bytes(40, 0), false);
    Entry entry = StoredEntry("x", kHello);
    Append(bytes, FileHeaderBytes(entry));
    Search(bytes);
    EXPECT_EQ(outcome_, HeaderSearch::NoHeader);
}

TEST_F(FindFileHeaderTest, Outcomes) {
    Bytes sub = OtherBlock(0x77, 30, {}, false);
    Search(sub);
    EXPECT_EQ(outcome_, HeaderSearch::SubBlock);

    Bytes small = OtherBlock(0x7A, 30, {}, false);
    small[5] = 6;  // HEAD_SIZE below 7
    Search(small);
    EXPECT_EQ(outcome_, HeaderSearch::NoHeader);

    Search(Bytes(31, 0));  // fewer than 32 bytes
    EXPECT_EQ(outcome_, HeaderSearch::NoHeader);

    Bytes complete = OtherBlock(0x7A, 0, {}, false);  // a whole 7-byte block, still too short to read
    Search(complete);
    EXPECT_EQ(outcome_, HeaderSearch::NoHeader);

    // A next-block offset that wraps below the block start ends the search.
    Bytes wraps = OtherBlock(0x7A, 30, {}, true);
    wraps[7] = 0xF0;
    wraps[8] = 0xFF;
    wraps[9] = 0xFF;
    wraps[10] = 0xFF;
    Search(wraps);
    EXPECT_EQ(outcome_, HeaderSearch::NoHeader);
}

TEST_F(FindFileHeaderTest, LongNamesAreCutTo259Bytes) {
    Entry entry = StoredEntry(std::string(300, 'n'), kHello);
    Bytes bytes = FileHeaderBytes(entry);
    Search(bytes);
    ASSERT_EQ(outcome_, HeaderSearch::HeaderFound);
    EXPECT_EQ(std::strlen(extractionState.entryName), 259u);
    EXPECT_EQ(extractionState.fileHeader.nameSize, 259);
    EXPECT_EQ(memory_.offset, 32u + 259u);
}

TEST_F(FindFileHeaderTest, ArchiveEndingInsideTheNameIsNoHeader) {
    Entry entry = StoredEntry("a-rather-long-name.xm", {});
    Bytes bytes = FileHeaderBytes(entry);
    bytes.erase(bytes.end() - 3, bytes.end());
    Search(bytes);
    EXPECT_EQ(outcome_, HeaderSearch::NoHeader);

    Entry unnamed = StoredEntry("", {});
    Search(FileHeaderBytes(unnamed));
    ASSERT_EQ(outcome_, HeaderSearch::HeaderFound);
    EXPECT_STREQ(extractionState.entryName, "");
}

TEST(ExtractEntry, StoredEntries) {
    Entry empty = StoredEntry("empty", {});
    Entry other = StoredEntry("other.bin", BytesOf("other data"));
    Entry hello = StoredEntry("hello.txt", kHello);
    Bytes archive = Archive({other, empty, hello});

    ExpectSuccess(Extract(archive, "hello.txt"), kHello);
    ExpectSuccess(Extract(archive, "HELLO.TXT"), kHello);
    ExpectSuccess(Extract(archive, "other.bin"), BytesOf("other data"));
    Extraction e = Extract(archive, "empty");
    ExpectSuccess(e, {});
    EXPECT_FALSE(e.dataNull);  // an empty entry still gets a buffer
    ExpectFailure(Extract(archive, "missing"));
    ExpectFailure(Extract(archive, "hello.tx"));
}

TEST(ExtractEntry, ArchiveLayouts) {
    Entry hello = StoredEntry("hello.txt", kHello);

    Bytes vortax = Archive({hello});
    std::memcpy(vortax.data(), "VortaX!", 7);
    ExpectSuccess(Extract(vortax, "hello.txt"), kHello);

    // A main header of 13 + n bytes: the first block is read at 20 + n.
    Bytes longMain = RarMarker();
    Append(longMain, MainHeaderBytes(0, 13 + 5));
    Append(longMain, Bytes(5, 0x74));
    Append(longMain, FileHeaderBytes(hello));
    Append(longMain, hello.packed);
    ExpectSuccess(Extract(longMain, "hello.txt"), kHello);

    // Unknown blocks in front of the entry.
    Bytes blocks = RarMarker();
    Append(blocks, MainHeaderBytes(0));
    Append(blocks, OtherBlock(0x7A, 2, Bytes(50, 0x77), true));
    Append(blocks, OtherBlock(0x7B, 40, {}, false));
    Append(blocks, FileHeaderBytes(hello));
    Append(blocks, hello.packed);
    ExpectSuccess(Extract(blocks, "hello.txt"), kHello);

    // A sub-block in front of the entry makes the call fail.
    Bytes sub = RarMarker();
    Append(sub, MainHeaderBytes(0));
    Append(sub, OtherBlock(0x77, 30, {}, false));
    Append(sub, FileHeaderBytes(hello));
    Append(sub, hello.packed);
    ExpectFailure(Extract(sub, "hello.txt"));

    // Header bytes after the name: the data still start right after the name.
    Entry padded = hello;
    padded.extraHeaderBytes = 6;
    Bytes afterName = RarMarker();
    Append(afterName, MainHeaderBytes(0));
    Append(afterName, FileHeaderBytes(padded));
    Append(afterName, padded.packed);
    Entry next = StoredEntry("next", BytesOf("nxt"));
    Append(afterName, FileHeaderBytes(next));
    Append(afterName, next.packed);
    Bytes expected(kHello.size(), 0xEE);
    std::copy(kHello.begin(), kHello.end() - 6, expected.begin() + 6);
    Entry shifted = padded;
    shifted.fileCrc = Crc32(expected);
    Bytes shiftedArchive = RarMarker();
    Append(shiftedArchive, MainHeaderBytes(0));
    Append(shiftedArchive, FileHeaderBytes(shifted));
    Append(shiftedArchive, shifted.packed);
    Append(shiftedArchive, FileHeaderBytes(next));
    Append(shiftedArchive, next.packed);
    ExpectSuccess(Extract(shiftedArchive, "hello.txt"), expected);
    // ...and the next block is found from HEAD_SIZE and PACK_SIZE.
    ExpectSuccess(Extract(shiftedArchive, "next"), BytesOf("nxt"));
}

TEST(ExtractEntry, LongStoredName) {
    std::string name(300, 'q');
    Bytes data(100);
    for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<unsigned char>(i * 7 + 1);
    Entry entry = StoredEntry(name, data);
    // The packed data are read from block start + 32 + 259, that is 41 bytes inside the name.
    Bytes expected = BytesOf(name.substr(259));
    expected.insert(expected.end(), data.begin(), data.end() - 41);
    entry.fileCrc = Crc32(expected);
    Bytes archive = Archive({entry});
    ExpectSuccess(Extract(archive, std::string(259, 'Q')), expected);
    ExpectSuccess(Extract(archive, name), expected);  // the wanted name is cut to 259 too
    ExpectFailure(Extract(archive, std::string(258, 'q')));
}

TEST(ExtractEntry, UnpackVersions) {
    struct Case {
        uint8_t version;
        int expected;
    } cases[] = {{12, 0}, {13, 1}, {15, 1}, {20, 1}, {21, 0}, {0, 0}, {255, 0}};
    for (const Case& c : cases) {
        Entry entry = StoredEntry("v", kHello);
        entry.unpVer = c.version;
        Extraction e = Extract(Archive({entry}), "v");
        EXPECT_EQ(e.result, c.expected) << int(c.version);
        if (!c.expected) ExpectFailure(e);
    }
}

TEST(ExtractEntry, EarlierEntriesInNonSolidAndSolidArchives) {
    Entry bad = StoredEntry("bad", BytesOf("bad body"));
    bad.unpVer = 99;
    bad.fileCrc ^= 1;
    Entry good = StoredEntry("good", kHello);
    // Not solid: the earlier entry is passed over by its sizes.
    ExpectSuccess(Extract(Archive({bad, good}), "good"), kHello);
    // Solid: every earlier entry is processed, and its version is tested.
    ExpectFailure(Extract(Archive({bad, good}, 0x0008), "good"));
    // Solid, earlier entry with a wrong CRC but a good version: its CRC is not checked.
    Entry wrongCrc = StoredEntry("w", BytesOf("w"));
    wrongCrc.fileCrc ^= 1;
    ExpectSuccess(Extract(Archive({wrongCrc, good}, 0x0008), "good"), kHello);
}

TEST(ExtractEntry, CrcAndFlags) {
    Entry wrong = StoredEntry("w", kHello);
    wrong.fileCrc ^= 0x80000000u;
    ExpectFailure(Extract(Archive({wrong}), "w"));

    Entry encrypted = StoredEntry("e", kHello);
    encrypted.flags |= 0x0004;
    ExpectSuccess(Extract(Archive({encrypted}), "e"), kHello);

    // The first entry of the name decides, even when a later one would succeed.
    Entry first = StoredEntry("dup", kHello);
    first.fileCrc ^= 1;
    Entry second = StoredEntry("DUP", kHello);
    ExpectFailure(Extract(Archive({first, second}), "dup"));
}

TEST(ExtractEntry, ShortStoredEntryLeavesZeros) {
    // PACK_SIZE below UNP_SIZE: only the packed bytes are copied; the rest of the buffer is 0.
    Entry entry = StoredEntry("short", BytesOf("abc"));
    entry.unpSize = 8;
    entry.fileCrc = Crc32({'a', 'b', 'c', 0, 0, 0, 0, 0});
    Bytes archive = Archive({entry});
    MemoryArchive memory{archive.data(), static_cast<uint32_t>(archive.size()), 0};
    unsigned char* out = nullptr;
    uint32_t size = 0;
    ASSERT_EQ(ExtractEntry(out, size, "short", memory), 1);
    EXPECT_EQ(size, 3u);
    EXPECT_EQ(std::memcmp(out, "abc\0\0\0\0\0", 8), 0);
    delete[] out;

    // The archive ends inside the data: nothing is copied, and the zeros fail the CRC-32.
    Entry cut = StoredEntry("cut", kHello);
    Bytes truncated = Archive({cut});
    truncated.pop_back();
    ExpectFailure(Extract(truncated, "cut"));
}

TEST(ExtractEntry, FailureTable) {
    Entry hello = StoredEntry("hello.txt", kHello);
    Bytes good = Archive({hello});
    struct Case {
        const char* what;
        Bytes archive;
        ExtractError reason;
    } cases[] = {
        {"empty archive", {}, ExtractError::NotArchive},
        {"six bytes", Bytes(good.begin(), good.begin() + 6), ExtractError::NotArchive},
        {"marker and 12 bytes", Bytes(good.begin(), good.begin() + 19), ExtractError::DamagedHeader},
        {"marker and main header only", Bytes(good.begin(), good.begin() + 20), ExtractError::NoSuchEntry},
        {"neither marker",
         [&] {
             Bytes b = good;
             b[1] = 0x45;
             return b;
         }(),
         ExtractError::NotArchive},
        {"old format marker",
         [&] {
             Bytes b = good;
             std::memcpy(b.data(), "RE~^\0\0\0", 7);
             return b;
         }(),
         ExtractError::NotArchive},
        {"archive ends inside the name", Bytes(good.begin(), good.begin() + 20 + 32 + 4), ExtractError::DamagedHeader},
        {"header cut", Bytes(good.begin(), good.begin() + 40), ExtractError::DamagedHeader},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Extraction e = Extract(c.archive, "hello.txt");
        ExpectFailure(e);
        EXPECT_EQ(e.reason, c.reason) << ExtractErrorText(e.reason);
    }
    MemoryArchive none{nullptr, 0, 0};
    unsigned char* out = none.data + 1;
    uint32_t size = 5;
    EXPECT_EQ(ExtractEntry(out, size, "hello.txt", none), 0);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(size, 0u);
    EXPECT_EQ(LastExtractError(), ExtractError::NotArchive);
}

TEST(ExtractEntry, CallsDoNotDependOnEachOther) {
    Entry a = StoredEntry("a", BytesOf("first entry"));
    Entry b = StoredEntry("b", kHello);
    Bytes archive = Archive({a, b});
    Extraction first = Extract(archive, "b");
    Extract(archive, "a");
    Extract(Bytes(3, 0), "a");
    Extraction again = Extract(archive, "b");
    ExpectSuccess(first, kHello);
    ExpectSuccess(again, kHello);
}
