// The reason an extraction failed, as LastExtractError gives it after ExtractEntry returned 0.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "archive/archive.h"
#include "tests/core_builder.h"
#include "tests/core_corpus.h"

using namespace core_test;

namespace {

const Bytes kText = BytesOf("Some text that is stored as it is.");

// An LZ stream of one literal for an entry that claims more bytes than that.
Bytes OneLiteral() {
    StreamWriter w;
    w.LzTables();
    w.Literal('x');
    return w.Finish();
}

Bytes WithBlockInFront(const Bytes& block, const Entry& entry) {
    Bytes b = RarMarker();
    Append(b, MainHeaderBytes(0));
    Append(b, block);
    Append(b, FileHeaderBytes(entry));
    Append(b, entry.packed);
    return b;
}

template <typename Change>
Entry Changed(Entry entry, Change change) {
    change(entry);
    return entry;
}

struct Case {
    const char* what;
    Bytes archive;
    ExtractError reason;
};

std::vector<Case> BuilderCases() {
    Entry text = StoredEntry("t", kText);
    Entry lz = PackedEntry("t", OneLiteral(), Bytes(500, 'x'));
    Bytes cutInData = Archive({text});
    cutInData.resize(cutInData.size() - 3);
    Bytes farBlock = OtherBlock(0x7A, 0, {}, true);
    farBlock[10] = 0x01;  // ADD_SIZE 16 MiB
    Bytes endBlock = Archive({StoredEntry("other", kText)});
    Append(endBlock, OtherBlock(0x7B, 0, {}, false));
    return {
        {"no entry of the name", Archive({StoredEntry("other", kText)}), ExtractError::NoSuchEntry},
        {"a short block of another type at the end", endBlock, ExtractError::NoSuchEntry},
        {"a sub-block in front", WithBlockInFront(OtherBlock(0x77, 30, {}, false), text), ExtractError::SubBlock},
        {"HEAD_SIZE below 7", WithBlockInFront({0, 0, 0x7A, 0, 0, 6, 0}, text), ExtractError::DamagedHeader},
        {"ADD_SIZE beyond the archive", WithBlockInFront(farBlock, text), ExtractError::DamagedHeader},
        {"UNP_VER 21", Archive({Changed(text, [](Entry& e) { e.unpVer = 21; })}), ExtractError::UnsupportedVersion},
        {"UNP_SIZE beyond the packed bytes", Archive({Changed(text, [](Entry& e) { e.unpSize = 0x7FFFFFFF; })}),
         ExtractError::TooLarge},
        {"wrong FILE_CRC", Archive({Changed(text, [](Entry& e) { e.fileCrc ^= 1; })}), ExtractError::CrcMismatch},
        {"encrypted",
         Archive({Changed(text,
                          [](Entry& e) {
                              e.fileCrc ^= 1;
                              e.flags |= 0x0004;
                          })}),
         ExtractError::Encrypted},
        {"METHOD 0x36",
         Archive({Changed(lz,
                          [](Entry& e) {
                              e.method = 0x36;
                              e.unpSize = 1;
                          })}),
         ExtractError::UnsupportedMethod},
        {"stored data cut short", cutInData, ExtractError::StreamEnded},
        {"packed stream ends early", Archive({lz}), ExtractError::StreamEnded},
        {"solid, an earlier entry's stream ends early",
         Archive({Changed(lz, [](Entry& e) { e.name = "a"; }), text}, 0x0008), ExtractError::StreamEnded},
    };
}

// Archives of our packer, damaged in one place each.
std::vector<Case> PackerCases() {
    Bytes packed = PackWith({{"t", EnglishText(30000)}}, "lz", false, 8);
    const size_t header = 20;  // the file header follows marker and main header
    Bytes cut(packed.begin(), packed.begin() + static_cast<long>(packed.size() / 2));
    Bytes version = packed;
    version[header + 24] = 29;
    Bytes size = packed;
    size[header + 11 + 3] ^= 0x40;  // UNP_SIZE grows by 2^30
    Bytes body = packed;
    body[packed.size() - 100] ^= 0x10;
    Bytes type = packed;
    type[header + 2] = 0x77;
    return {
        {"packer: archive cut in the packed data", cut, ExtractError::StreamEnded},
        {"packer: UNP_VER 29", version, ExtractError::UnsupportedVersion},
        {"packer: UNP_SIZE far too large", size, ExtractError::TooLarge},
        {"packer: file header turned into a sub-block", type, ExtractError::SubBlock},
        {"packer: a bit flipped near the end of the stream", body, ExtractError::CrcMismatch},
    };
}

}  // namespace

TEST(FailureReason, DamagedArchives) {
    for (const std::vector<Case>& cases : {BuilderCases(), PackerCases()}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.what);
            Extraction e = Extract(c.archive, "t");
            EXPECT_EQ(e.result, 0);
            EXPECT_EQ(e.reason, c.reason) << ExtractErrorText(e.reason);
        }
    }
}

TEST(FailureReason, SuccessClearsTheReasonAndNoNameHasOne) {
    Bytes archive = Archive({StoredEntry("t", kText)});
    EXPECT_EQ(Extract(archive, "missing").reason, ExtractError::NoSuchEntry);
    EXPECT_EQ(Extract(archive, "t").reason, ExtractError::None);
    MemoryArchive memory{archive.data(), static_cast<uint32_t>(archive.size()), 0};
    unsigned char* out = nullptr;
    uint32_t size = 0;
    EXPECT_EQ(ExtractEntry(out, size, nullptr, memory), 0);
    EXPECT_EQ(LastExtractError(), ExtractError::NoName);
}

TEST(FailureReason, EveryReasonHasItsOwnText) {
    std::set<std::string> texts;
    for (int i = 0; i <= static_cast<int>(ExtractError::CrcMismatch); ++i) {
        const char* text = ExtractErrorText(static_cast<ExtractError>(i));
        ASSERT_NE(text, nullptr);
        EXPECT_FALSE(std::string(text).empty()) << i;
        texts.insert(text);
    }
    EXPECT_EQ(texts.size(), static_cast<size_t>(ExtractError::CrcMismatch) + 1);
    EXPECT_STREQ(ExtractErrorText(static_cast<ExtractError>(200)), "unknown error");
    EXPECT_STREQ(ExtractErrorText(ExtractError::CrcMismatch), "CRC-32 mismatch");
}
