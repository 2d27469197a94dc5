// Damaged and hostile input: every extraction ends, and either fails cleanly or gives exactly the
// bytes the entry was packed from. Also the choices taken where the format leaves the reader free.
#include <gtest/gtest.h>

#include <random>

#include "tests/core_builder.h"
#include "unpack/unpack.h"

using namespace core_test;

namespace {

struct Sample {
    const char* what;
    Bytes archive;
    std::string name;
    Bytes data;
};

Bytes Pattern(size_t n, uint32_t seed) {
    Bytes b(n);
    std::mt19937 random(seed);
    for (auto& x : b) x = static_cast<unsigned char>("etaoin shrdlu"[random() % 13]);
    return b;
}

// A few small archives that use every kind of symbol and block.
std::vector<Sample> Samples() {
    std::vector<Sample> samples;

    LzModel lz;
    for (unsigned char c : Pattern(60, 1)) lz.Literal(c);
    lz.Match(20, 17);
    lz.w.RepeatLast();
    lz.Copy(20, 17);
    lz.w.ShortMatch(2, 5);
    lz.Copy(2, 8 + 1 + 5);
    lz.w.RecentMatch(2, 9, 1);
    lz.Copy(2 + 10 + 1, 17);
    lz.w.TableSwitch();
    lz.w.LzTables();
    lz.Match(40, 3);
    lz.Literal('$');
    samples.push_back({"lz", Archive({PackedEntry("lz.bin", lz.w.Finish(), lz.out)}), "lz.bin", lz.out});

    StreamWriter audio;
    audio.AudioTables(3);
    Bytes audioData;
    {
        unsigned char previous[3] = {0, 0, 0};
        for (uint32_t i = 0; i < 30; ++i) {
            uint32_t s = (i * 29) % 256;
            audio.AudioSymbol(s);
            previous[i % 3] = static_cast<unsigned char>(previous[i % 3] - s);
            audioData.push_back(previous[i % 3]);
        }
    }
    audio.AudioSymbol(256);
    audio.LzTables();
    audio.LongMatch(12, 30);
    for (int k = 0; k < 12; ++k) audioData.push_back(audioData[audioData.size() - 30]);
    samples.push_back(
        {"audio", Archive({PackedEntry("audio.raw", audio.Finish(), audioData)}), "audio.raw", audioData});

    // Solid: the second entry copies from the first one's bytes.
    LzModel first;
    for (unsigned char c : Pattern(50, 2)) first.Literal(c);
    StreamWriter second;
    second.LongMatch(30, 45);
    second.Literal('#');
    Bytes secondData(first.out.end() - 45, first.out.end() - 15);
    secondData.push_back('#');
    Bytes solid = Archive(
        {PackedEntry("one", first.w.Finish(), first.out), PackedEntry("two", second.Finish(), secondData, true)},
        0x0008);
    samples.push_back({"solid", solid, "two", secondData});

    Entry stored = StoredEntry("plain.txt", Pattern(40, 3));
    samples.push_back({"stored", Archive({stored}), "plain.txt", stored.packed});
    return samples;
}

const DecoderPath kPaths[] = {DecoderPath::Reference, DecoderPath::Fast};

// Damaged input may still extract (a flipped bit the reader does not look at, a byte the
// stream never needed), but then only to the right bytes.
void ExpectCleanOutcome(const Extraction& e, const Bytes& original) {
    if (e.result == 1) {
        EXPECT_FALSE(e.dataNull);
        EXPECT_EQ(e.data, original);
    } else {
        EXPECT_EQ(e.result, 0);
        EXPECT_TRUE(e.dataNull);
        EXPECT_EQ(e.size, 0u);
    }
}

class DamagedInput : public ::testing::TestWithParam<DecoderPath> {
protected:
    void SetUp() override { SetDecoderPath(GetParam()); }
    void TearDown() override { SetDecoderPath(DecoderPath::Fast); }
};

std::string PathName(const ::testing::TestParamInfo<DecoderPath>& info) {
    return info.param == DecoderPath::Reference ? "Reference" : "Fast";
}

}  // namespace

INSTANTIATE_TEST_SUITE_P(BothPaths, DamagedInput, ::testing::ValuesIn(kPaths), PathName);

TEST_P(DamagedInput, SamplesExtract) {
    for (const Sample& s : Samples()) {
        SCOPED_TRACE(s.what);
        Extraction e = Extract(s.archive, s.name);
        EXPECT_EQ(e.result, 1);
        EXPECT_EQ(e.data, s.data);
    }
}

TEST_P(DamagedInput, TruncatedArchivesFail) {
    for (const Sample& s : Samples()) {
        SCOPED_TRACE(s.what);
        for (size_t n = 0; n < s.archive.size(); ++n) {
            Extraction e = Extract(Bytes(s.archive.begin(), s.archive.begin() + static_cast<long>(n)), s.name);
            ASSERT_EQ(e.result, 0) << n;
            ASSERT_TRUE(e.dataNull);
            ASSERT_EQ(e.size, 0u);
        }
    }
}

TEST_P(DamagedInput, ShortenedStreamsWithConsistentHeaders) {
    // The packed data lose their last bytes and PACK_SIZE says so: the decoder runs out of
    // input inside the entry.
    for (const Sample& s : Samples()) {
        if (std::string(s.what) == "stored" || std::string(s.what) == "solid") continue;
        SCOPED_TRACE(s.what);
        Entry entry = PackedEntry(s.name, {}, s.data);
        const Bytes& archive = s.archive;
        Bytes packed(archive.begin() + 20 + 32 + static_cast<long>(s.name.size()), archive.end());
        for (size_t cut = 1; cut <= packed.size(); ++cut) {
            entry.packed.assign(packed.begin(), packed.end() - static_cast<long>(cut));
            ExpectCleanOutcome(Extract(Archive({entry}), s.name), s.data);
        }
    }
}

TEST_P(DamagedInput, FlippedBits) {
    // Every fifth bit: each byte of headers and streams loses a bit, at every bit position in turn.
    for (const Sample& s : Samples()) {
        SCOPED_TRACE(s.what);
        for (size_t bit = 0; bit < s.archive.size() * 8; bit += 5) {
            Bytes damaged = s.archive;
            damaged[bit / 8] ^= static_cast<unsigned char>(0x80 >> (bit % 8));
            Extraction e = Extract(damaged, s.name);
            SCOPED_TRACE(bit);
            ExpectCleanOutcome(e, s.data);
        }
    }
}

TEST_P(DamagedInput, RandomBytesAfterAValidHeader) {
    std::mt19937 random(2024);
    for (int round = 0; round < 300; ++round) {
        size_t size = round < 100 ? random() % 64 : round < 250 ? random() % 2000 : 8000 + random() % 30000;
        Bytes noise(size);
        for (auto& b : noise) b = static_cast<unsigned char>(random());
        Entry entry = PackedEntry("noise", noise, Bytes(1 + random() % 5000, 0x41));
        if (round % 7 == 0) entry.flags |= 0x10;  // claims to go on from an entry that is not there
        Extraction e = Extract(Archive({entry}, round % 5 == 0 ? 0x0008 : 0), "noise");
        ASSERT_EQ(e.result, 0) << round;
        ASSERT_TRUE(e.dataNull);
        ASSERT_EQ(e.size, 0u);
    }
}

TEST_P(DamagedInput, StreamsThatProduceNothingEndTheEntry) {
    // Symbols that write no byte: repeats of a zero-length match and table switches, until the
    // packed data run out. The entry ends, marked as overrun, and the extraction fails.
    StreamWriter w;
    w.LzTables();
    for (int i = 0; i < 3000; ++i) {
        if (i % 100 == 99) {
            w.TableSwitch();
            w.LzTables();
        } else {
            w.RepeatLast();
        }
    }
    Bytes packed = w.Finish();
    UnpackHarness h;
    h.Run(packed, 10);
    EXPECT_TRUE(unpackState.inputOverrun);
    EXPECT_TRUE(h.streamEnded);
    EXPECT_LT(h.outputCount, 10u);  // at most the bits of the last byte's padding

    StreamWriter a;
    a.AudioTables(1);
    for (int i = 0; i < 200; ++i) {
        a.AudioSymbol(256);
        a.AudioTables(1);
    }
    h.Run(a.Finish(), 10);
    EXPECT_TRUE(unpackState.inputOverrun);
    EXPECT_TRUE(h.streamEnded);

    Extraction e = Extract(Archive({PackedEntry("n", packed, Bytes(10, 0))}), "n");
    EXPECT_EQ(e.result, 0);
    EXPECT_TRUE(e.dataNull);
}

TEST_P(DamagedInput, DamagedEntryBeforeTheSoughtOneInASolidArchive) {
    // Not solid: passed over. Solid: decoded first, and its running out of data fails the call.
    StreamWriter broken;
    broken.LzTables();
    broken.Literal('x');
    Entry bad = PackedEntry("bad", broken.Finish(), Bytes(500, 'x'));
    Entry good = StoredEntry("good", BytesOf("fine"));
    EXPECT_EQ(Extract(Archive({bad, good}), "good").result, 1);
    EXPECT_EQ(Extract(Archive({bad, good}, 0x0008), "good").result, 0);
}

TEST(ReaderChoices, OutputSizeBeyondWhatThePackedBytesCanGive) {
    // A stored entry of 3 packed bytes can give at most 260 * (8 * 3 + 1) = 6500 bytes; the
    // rest of a larger UNP_SIZE would be zeros nothing wrote. Up to the bound such an entry is
    // judged by its CRC-32 over the zeros; beyond it, it fails before anything is allocated.
    for (uint32_t unpSize : {6500u, 6501u}) {
        SCOPED_TRACE(unpSize);
        Bytes zeroTail = BytesOf("abc");
        zeroTail.resize(unpSize, 0);
        Entry entry = StoredEntry("s", BytesOf("abc"));
        entry.unpSize = unpSize;
        entry.fileCrc = Crc32(zeroTail);
        Extraction e = Extract(Archive({entry}), "s");
        EXPECT_EQ(e.result, unpSize == 6500u ? 1 : 0);
        EXPECT_EQ(e.size, unpSize == 6500u ? 3u : 0u);
    }
    StreamWriter w;
    w.LzTables();
    w.Literal('a');
    Entry huge = PackedEntry("h", w.Finish(), BytesOf("a"));
    huge.unpSize = 0xFFFFFFFFu;
    EXPECT_EQ(Extract(Archive({huge}), "h").result, 0);
}

TEST(ReaderChoices, BytesNothingWroteAreZero) {
    // The last match runs past UNP_SIZE, so the final flush writes nothing: the buffer holds
    // zeros only, and with the CRC-32 of five zeros the call succeeds with a count of 0.
    StreamWriter w;
    w.LzTables();
    w.Literal(7);
    w.LongMatch(5, 1);
    Entry entry = PackedEntry("z", w.Finish(), Bytes(5, 0));
    Bytes archive = Archive({entry});
    MemoryArchive memory{archive.data(), static_cast<uint32_t>(archive.size()), 0};
    for (DecoderPath path : kPaths) {
        SetDecoderPath(path);
        unsigned char* out = nullptr;
        uint32_t size = 99;
        ASSERT_EQ(ExtractEntry(out, size, "z", memory), 1);
        EXPECT_EQ(size, 0u);
        EXPECT_EQ(Bytes(out, out + 5), Bytes(5, 0));
        delete[] out;
    }
    SetDecoderPath(DecoderPath::Fast);
}

TEST(ReaderChoices, FirstEntryClaimingSolidDecodesFromAClearedState) {
    // Whatever an earlier call left in the decoder, a first entry flagged solid starts from
    // zeroed tables: every code decodes through the all-zero main table to symbol 0, literal 0,
    // while the tables the other archive leaves behind would read these 9-bit codes as 1.
    LzModel other;
    for (unsigned char c : Pattern(30, 9)) other.Literal(c);
    Bytes otherArchive = Archive({PackedEntry("o", other.w.Finish(), other.out)});
    BitWriter ones;
    for (int i = 0; i < 8; ++i) ones.Put(1, 9);
    Entry solidFirst = PackedEntry("s", ones.Finish(), Bytes(4, 0), true);
    Bytes archive = Archive({solidFirst});
    Extraction fresh = Extract(archive, "s");
    ASSERT_EQ(Extract(otherArchive, "o").result, 1);
    Extraction after = Extract(archive, "s");
    EXPECT_EQ(fresh.result, 1);
    EXPECT_EQ(fresh.data, Bytes(4, 0));
    EXPECT_EQ(after.result, fresh.result);
    EXPECT_EQ(after.data, fresh.data);
}
