// Pieces of the packer checked on their own: length-limited codes, the model of the decoder's
// audio predictor, the tree match finder, and that the tune archive is exactly what the packer
// makes from the tunes.
#include <algorithm>
#include <fstream>
#include <iterator>

#include <gtest/gtest.h>

#include "packer/internal.h"
#include "packer/packer.h"
#include "tests/packer_data.h"

namespace {

struct CodeCase {
    const char* name;
    std::vector<uint64_t> freq;
};

std::vector<uint64_t> Fibonacci(size_t n) {
    std::vector<uint64_t> f{1, 1};
    while (f.size() < n) f.push_back(f[f.size() - 1] + f[f.size() - 2]);
    return f;
}

class PackerCodeLengths : public testing::TestWithParam<CodeCase> {};

// Every code is complete (Kraft sum exactly 1), so every bit pattern decodes to a real symbol,
// no code is longer than 15 bits, and exactly the used symbols have codes (a lone one gets a
// partner).
TEST_P(PackerCodeLengths, CompleteAndAtMost15Bits) {
    const std::vector<uint64_t>& freq = GetParam().freq;
    std::vector<uint8_t> lengths(freq.size());
    packer::BuildCodeLengths(freq.data(), static_cast<uint32_t>(freq.size()), 15, lengths.data());
    uint64_t kraft = 0;
    size_t used = 0;
    for (size_t i = 0; i < freq.size(); ++i) {
        EXPECT_LE(lengths[i], 15);
        if (freq[i] != 0) {
            ++used;
            EXPECT_NE(lengths[i], 0) << "symbol " << i;
        }
        if (lengths[i] != 0) kraft += 1ull << (15 - lengths[i]);
    }
    if (used == 0) {
        EXPECT_EQ(kraft, 0u);
    } else {
        EXPECT_EQ(kraft, 1ull << 15);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, PackerCodeLengths,
                         testing::Values(CodeCase{"fibonacci40", Fibonacci(40)}, CodeCase{"fibonacci90", Fibonacci(90)},
                                         CodeCase{"lone", {0, 0, 7, 0}}, CodeCase{"lone_first", {5, 0, 0}},
                                         CodeCase{"none", {0, 0, 0}}, CodeCase{"two", {1, 1000000}},
                                         CodeCase{"flat", std::vector<uint64_t>(257, 3)}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(PackerCodes, CanonicalCodesAreShorterFirstThenBySymbol) {
    const uint8_t lengths[5] = {2, 1, 3, 0, 3};
    uint32_t codes[5];
    packer::BuildCanonicalCodes(lengths, 5, codes);
    EXPECT_EQ(codes[1], 0b0u);
    EXPECT_EQ(codes[0], 0b10u);
    EXPECT_EQ(codes[2], 0b110u);
    EXPECT_EQ(codes[4], 0b111u);
}

TEST(PackerAudioModel, FollowsThePredictorSeriesOfOneChannel) {
    packer::AudioModel model{};
    std::vector<int> got;
    for (int i = 0; i < 40; ++i) got.push_back(packer::DecodeAudioByteModel(model, 0, 0xF0) & 0xFF);
    for (int i = 0; i < 32; ++i) EXPECT_EQ(got[static_cast<size_t>(i)], (0x10 * (i + 1)) & 0xFF) << i;
    const int after[8] = {0x12, 0x24, 0x36, 0x48, 0x5A, 0x6C, 0x7E, 0x90};
    for (int i = 0; i < 8; ++i) EXPECT_EQ(got[static_cast<size_t>(32 + i)], after[i]) << i;
    EXPECT_EQ(model.channels[0].weights[0], 1);
}

// The encoder's residuals, decoded by the same step, give the bytes back on every channel, and
// both sides end in the same state.
TEST(PackerAudioModel, ResidualsDecodeBackToTheBytes) {
    for (uint32_t channels = 1; channels <= 4; ++channels) {
        SCOPED_TRACE(channels);
        packer_test::Bytes data = packer_test::Audio(3000, channels, false, channels);
        packer::AudioModel encoder{};
        packer::AudioModel decoder{};
        for (size_t i = 0; i < data.size(); ++i) {
            uint32_t channel = static_cast<uint32_t>(i % channels);
            uint32_t s = packer::EncodeAudioByte(encoder, channel, data[i]);
            ASSERT_LT(s, 256u);
            ASSERT_EQ(packer::DecodeAudioByteModel(decoder, channel, s) & 0xFF, data[i]) << i;
        }
        for (uint32_t c = 0; c < channels; ++c) {
            for (int w = 0; w < 5; ++w) EXPECT_EQ(encoder.channels[c].weights[w], decoder.channels[c].weights[w]);
        }
    }
}

// Every match the tree keeps for the positions of the stretch from `first` on is real: inside the
// window, within the bytes there are, and longer than the one before it. With `longest` the last
// one is also the longest match there is (the tree is walked deep enough here to find it); a
// match of 259 or 260 bytes may come out 258 long, the most a near distance can code.
void ExpectRealMatches(const packer::MatchFinder& f, uint32_t first, bool longest) {
    auto common = [&](uint32_t a, uint32_t b, uint32_t limit) {
        uint32_t n = 0;
        while (n < limit && f.data[a + n] == f.data[b + n]) ++n;
        return n;
    };
    for (uint32_t pos = first; pos < f.size; ++pos) {
        SCOPED_TRACE(pos);
        const uint32_t limit = std::min(260u, f.size - pos);
        uint32_t previous = 2;
        uint32_t start = f.cacheStart[pos - f.cacheFirst];
        uint32_t count = start == packer::kNotCached ? 0 : f.cacheCount[pos - f.cacheFirst];
        for (uint32_t k = 0; k < count; ++k) {
            uint32_t item = f.cacheItems[start + k];
            uint32_t len = item >> 21;
            uint32_t distance = (item & 0x1FFFFF) + 1;
            ASSERT_LE(distance, pos);
            ASSERT_GT(len, previous);
            ASSERT_LE(len, limit);
            ASSERT_EQ(common(pos, pos - distance, len), len) << "distance " << distance;
            previous = len;
        }
        if (!longest) continue;
        uint32_t best = 0;
        for (uint32_t c = 0; c < pos; ++c) best = std::max(best, common(pos, c, limit));
        if (best < 3) {
            EXPECT_EQ(count, 0u);
        } else {
            EXPECT_GE(previous, std::min(best, 258u));
        }
    }
}

// The tree over a stretch, and over the next one after the window moved on: the first stretch
// ends inside a run that the next goes on with, so positions put in before their bytes were all
// there meet the rest of the run, a copy of 600 bytes and a run of 700 (matches at the longest).
// Then strings of two letters cut at random places, where the positions put in early leave the
// tree out of order for the bytes that follow: the matches kept must still be real.
TEST(PackerMatchFinder, TreeKeepsRealMatchesAndFindsTheLongest) {
    using packer_test::Bytes;
    Bytes first = packer_test::Text(2500, 1);
    first.insert(first.end(), 400, 'z');
    Bytes next(300, 'z');
    next.insert(next.end(), first.begin() + 100, first.begin() + 700);
    Bytes more = packer_test::Text(1500, 2);
    next.insert(next.end(), more.begin(), more.end());
    next.insert(next.end(), 700, 'q');
    Bytes noise = packer_test::RandomBytes(300, 3);
    next.insert(next.end(), noise.begin(), noise.end());

    packer::MatchFinder f;
    const uint32_t history = 1000;
    packer::BuildMatchFinder(f, first.data(), static_cast<uint32_t>(first.size()), history, 100000, 3, true, true);
    ExpectRealMatches(f, history, true);

    const uint32_t shift = 1200;
    Bytes moved(first.begin() + shift, first.end());
    moved.insert(moved.end(), next.begin(), next.end());
    const uint32_t stretch = static_cast<uint32_t>(first.size() - shift);
    packer::SlideMatchFinder(f, moved.data(), static_cast<uint32_t>(moved.size()), shift, stretch, true);
    ExpectRealMatches(f, stretch, true);
    uint32_t runStart = stretch + 300 + 600 + 1500;
    uint32_t at = f.cacheStart[runStart + 1 - f.cacheFirst];
    ASSERT_NE(at, packer::kNotCached);
    EXPECT_EQ(f.cacheItems[at + f.cacheCount[runStart + 1 - f.cacheFirst] - 1], (258u << 21) | 0u)
        << "the run goes on from one byte back, as far as a near match reaches";

    for (uint64_t seed = 0; seed < 40 && !HasFailure(); ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        packer_test::Random r(seed);
        Bytes letters;
        for (int i = 0; i < 1500; ++i) letters.push_back(static_cast<unsigned char>('a' + r.Below(2)));
        uint32_t cut = 200 + r.Below(1000);
        packer::MatchFinder g;
        packer::BuildMatchFinder(g, letters.data(), cut, 0, 100000, 3, true, true);
        uint32_t dropped = r.Below(cut / 2);
        Bytes rest(letters.begin() + dropped, letters.end());
        packer::SlideMatchFinder(g, rest.data(), static_cast<uint32_t>(rest.size()), dropped, cut - dropped, true);
        ExpectRealMatches(g, cut - dropped, false);
    }
}

// The fastest level's tables outlive the buffer they were filled from. Each round drops the
// front of the buffer as the packer does between pieces, adds a piece of random bytes and copies
// into it bytes from the piece before: the copy is found at its true distance, also after the
// positions have counted past what the tables number (the buffer moves on by 3.4 MB in all).
TEST(PackerFastFinder, FindsWhatWasEnteredBeforeEachSlide) {
    constexpr uint32_t kPiece = 900000;
    constexpr uint32_t kCopyAt = 1000;
    constexpr uint32_t kCopyLength = 200;
    constexpr uint32_t kBack = 51000;
    std::vector<unsigned char> stream;
    packer::FastFinder finder;
    packer::LzState state{};
    size_t bufferStart = 0;
    for (uint32_t round = 0; round < 6; ++round) {
        SCOPED_TRACE(round);
        size_t pieceStart = stream.size();
        packer_test::Bytes piece = packer_test::RandomBytes(kPiece, round + 1);
        stream.insert(stream.end(), piece.begin(), piece.end());
        if (round > 0) {
            for (uint32_t i = 0; i < kCopyLength; ++i)
                stream[pieceStart + kCopyAt + i] = stream[pieceStart + kCopyAt - kBack + i];
        }
        size_t historyStart = pieceStart - std::min<size_t>(pieceStart, kWindowSize);
        std::vector<unsigned char> buffer(stream.begin() + static_cast<long>(historyStart), stream.end());
        auto size = static_cast<uint32_t>(buffer.size());
        if (round == 0) {
            packer::ClearFastFinder(finder, size);
        } else {
            packer::SlideFastFinder(finder, static_cast<uint32_t>(historyStart - bufferStart));
        }
        bufferStart = historyStart;
        auto begin = static_cast<uint32_t>(pieceStart - historyStart);
        std::vector<packer::Token> tokens;
        packer::FastParse(finder, buffer.data(), begin, size, state, tokens);
        uint32_t pos = begin;
        uint32_t covered = 0;  // bytes of the copy coded as matches kBack away
        for (const packer::Token& t : tokens) {
            uint32_t length = t.symbol < 256 ? 1 : t.length;
            ASSERT_LE(pos + length, size);
            if (t.symbol >= 256) {
                for (uint32_t i = 0; i < length; ++i) ASSERT_EQ(buffer[pos + i], buffer[pos + i - t.distance]);
                if (t.distance == kBack && pos >= begin + kCopyAt) covered += length;
            }
            pos += length;
        }
        EXPECT_EQ(pos, size);
        if (round > 0) {
            EXPECT_GE(covered, kCopyLength - 16);
        }
    }
}

std::vector<unsigned char> ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<unsigned char>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// resources/tunes.rar is what `rar20 a --solid -m5` makes from the five tunes, and packing is
// reproducible.
TEST(PackerTuneArchive, IsWhatThePackerMakesAndPackingIsReproducible) {
    static const char* const names[5] = {"brm-zidr.xm", "brm-kibd.xm", "brm-vimb.xm", "brm-ditr.xm", "brm-pids.xm"};
    std::vector<PackFile> files;
    for (const char* name : names) {
        files.push_back(PackFile{name, ReadFile(std::string(ZUMBALO_SOURCE_DIR) + "/resources/tunes/" + name)});
        ASSERT_FALSE(files.back().data.empty()) << name;
    }
    PackOptions options;
    options.solid = true;
    options.level = kPackLevelBest;
    std::vector<unsigned char> first, second;
    std::vector<EntryStats> stats;
    ASSERT_EQ(PackArchive(files, options, first, &stats, nullptr), 1);
    ASSERT_EQ(PackArchive(files, options, second, nullptr, nullptr), 1);
    EXPECT_TRUE(first == second);
    for (const EntryStats& s : stats) EXPECT_FALSE(s.stored) << s.name;
    std::vector<unsigned char> committed = ReadFile(std::string(ZUMBALO_SOURCE_DIR) + "/resources/tunes.rar");
    EXPECT_TRUE(committed == first) << "resources/tunes.rar is out of date: run tools/rar20/regenerate-tunes.sh";
}

}  // namespace
