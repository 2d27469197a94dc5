// The fast decoding loop against the reference loop: over well-formed streams, random and damaged
// ones, both must leave the same bytes, the same end of every entry and the same decoder state.
#include <gtest/gtest.h>

#include <cstring>
#include <random>

#include "tests/core_builder.h"
#include "tests/core_corpus.h"
#include "unpack/fast.h"
#include "unpack/unpack.h"

using namespace core_test;

namespace {

struct Step {
    Bytes packed;
    uint32_t unpSize;
    bool solid;
    bool wanted;
};

// Everything an entry leaves behind that the next entry or the caller could see.
struct Snapshot {
    Bytes output;
    uint32_t outputCount;
    int32_t bytesLeft;
    bool overrun;
    uint32_t inputPos, bitOffset, validBytes, writePos, flushedPos;
    std::vector<uint32_t> distances;
    uint32_t recentCount, lastDistance;
    int32_t lastLength;
    Bytes storedLengths;
    bool audioMode;
    uint32_t channelCount, currentChannel;
    Bytes audio;
    int32_t channelDelta;
    Bytes window;
    bool windowFilled;

    bool operator==(const Snapshot&) const = default;
};

Snapshot Take(UnpackHarness& h) {
    const UnpackState& st = unpackState;
    Snapshot s;
    s.output = h.Output();
    s.outputCount = h.outputCount;
    s.bytesLeft = h.bytesLeftAfter;
    s.overrun = st.inputOverrun;
    s.inputPos = st.inputPos;
    s.bitOffset = st.bitOffset;
    s.validBytes = st.validBytes;
    s.writePos = st.writePos;
    s.flushedPos = st.flushedPos;
    s.distances.assign(st.recentDistances, st.recentDistances + 4);
    s.recentCount = st.recentCount;
    s.lastDistance = st.lastDistance;
    s.lastLength = st.lastLength;
    s.storedLengths.assign(st.storedLengths, st.storedLengths + kStoredLengths);
    s.audioMode = st.audioMode;
    s.channelCount = st.channelCount;
    s.currentChannel = st.currentChannel;
    const unsigned char* audio = reinterpret_cast<const unsigned char*>(st.audioChannels);
    s.audio.assign(audio, audio + sizeof st.audioChannels);
    s.channelDelta = st.channelDelta;
    s.window.assign(h.window(), h.window() + 0x100000);
    s.windowFilled = st.windowFilled;
    return s;
}

std::vector<Snapshot> RunSteps(const std::vector<Step>& steps, DecoderPath path) {
    SetDecoderPath(path);
    std::vector<Snapshot> snapshots;
    UnpackHarness h;
    for (const Step& step : steps) {
        h.Run(step.packed, step.unpSize, step.solid, step.wanted);
        snapshots.push_back(Take(h));
    }
    SetDecoderPath(DecoderPath::Fast);
    return snapshots;
}

void ExpectSamePaths(const std::vector<Step>& steps, const std::string& what) {
    std::vector<Snapshot> reference = RunSteps(steps, DecoderPath::Reference);
    std::vector<Snapshot> fast = RunSteps(steps, DecoderPath::Fast);
    ASSERT_EQ(reference.size(), fast.size());
    for (size_t i = 0; i < reference.size(); ++i) {
        ASSERT_TRUE(reference[i] == fast[i])
            << what << ", entry " << i << ": output " << reference[i].outputCount << "/" << fast[i].outputCount
            << ", overrun " << reference[i].overrun << "/" << fast[i].overrun << ", write position "
            << reference[i].writePos << "/" << fast[i].writePos;
    }
}

// A well-formed stream of random symbols of every kind, with table switches between LZ blocks
// and audio blocks of 1 to 4 channels.
Bytes RandomStream(std::mt19937& random, uint32_t symbols, bool withTables) {
    StreamWriter w;
    bool audio = false;
    uint32_t channels = 1;
    if (withTables) {
        if (random() % 3 == 0) {
            audio = true;
            channels = 1 + random() % 4;
            w.AudioTables(channels);
        } else {
            w.LzTables();
        }
    }
    for (uint32_t i = 0; i < symbols; ++i) {
        uint32_t r = random() % 1000;
        if (r < 3) {
            // A table switch and a new block of either kind.
            w.Main(audio ? 256 : 269);
            audio = random() % 2 == 0;
            if (audio) {
                channels = 1 + random() % 4;
                w.AudioTables(channels);
            } else {
                w.LzTables();
            }
        } else if (audio) {
            w.AudioSymbol(random() % 256);
        } else if (r < 400) {
            w.Literal(random() % 256);
        } else if (r < 500) {
            w.ShortMatch(random() % 8, random() % 4);
        } else if (r < 600) {
            w.RecentMatch(1 + random() % 4, random() % 28, random() % 32);
        } else if (r < 650) {
            w.RepeatLast();
        } else {
            uint32_t far = random() % 4;
            uint32_t distance = far == 0   ? 1 + random() % 8
                                : far == 1 ? 1 + random() % 300
                                : far == 2 ? 1 + random() % 70000
                                           : 1 + random() % 0x100000;
            w.LongMatch(3 + random() % 255, distance);
        }
    }
    return w.Finish();
}

}  // namespace

TEST(FastPath, WellFormedStreams) {
    std::mt19937 random(99);
    for (int round = 0; round < 40; ++round) {
        uint32_t symbols = round < 30 ? 50 + random() % 3000 : 60000 + random() % 60000;
        Bytes packed = RandomStream(random, symbols, true);
        // The output size as the stream gives it, then that size, a smaller one and a larger one.
        // An entry not wanted counts its bytes down without a buffer: the stream ends by running
        // out of data, and the count shows how much it produced.
        const uint32_t large = 0x7FFFFFF0u;
        std::vector<Snapshot> probe = RunSteps({{packed, large, false, false}}, DecoderPath::Reference);
        ASSERT_TRUE(probe[0].overrun);
        uint32_t produced = static_cast<uint32_t>(static_cast<int64_t>(large) - 1 - probe[0].bytesLeft);
        ExpectSamePaths({{packed, produced, false, true}}, "exact size, round " + std::to_string(round));
        ExpectSamePaths({{packed, produced / 2, false, true}}, "half size, round " + std::to_string(round));
        ExpectSamePaths({{packed, produced + 1000, false, true}}, "larger size, round " + std::to_string(round));
    }
}

TEST(FastPath, SolidSequences) {
    std::mt19937 random(5);
    for (int round = 0; round < 15; ++round) {
        std::vector<Step> steps;
        for (int e = 0; e < 4; ++e) {
            bool solid = e > 0 && random() % 4 != 0;
            Bytes packed = RandomStream(random, 200 + random() % 20000, !solid);
            steps.push_back({packed, 1000 + static_cast<uint32_t>(random() % 400000), solid, random() % 3 != 0});
        }
        ExpectSamePaths(steps, "round " + std::to_string(round));
    }
}

TEST(FastPath, RandomAndDamagedStreams) {
    std::mt19937 random(31337);
    for (int round = 0; round < 150; ++round) {
        Bytes packed;
        if (round % 3 == 0) {
            packed.resize(random() % 40000);
            for (auto& b : packed) b = static_cast<unsigned char>(random());
        } else {
            packed = RandomStream(random, 100 + random() % 8000, true);
            int flips = 1 + static_cast<int>(random() % 8);
            for (int f = 0; f < flips && !packed.empty(); ++f) {
                packed[random() % packed.size()] ^= static_cast<unsigned char>(1u << (random() % 8));
            }
            if (round % 3 == 2) packed.resize(random() % (packed.size() + 1));
        }
        uint32_t unpSize = static_cast<uint32_t>(random() % 1500000);
        ExpectSamePaths({{packed, unpSize, false, true}, {packed, unpSize / 3, true, true}},
                        "round " + std::to_string(round));
    }
}

namespace {
// Packing the corpus takes a while; both tests share it.
const std::vector<CorpusArchive>& Corpus() {
    static const std::vector<CorpusArchive> corpus = PackerCorpus();
    return corpus;
}
}  // namespace

TEST(FastPath, ArchivesFromThePacker) {
    const std::vector<CorpusArchive>& corpus = Corpus();
    ASSERT_FALSE(corpus.empty());
    for (const CorpusArchive& a : corpus) {
        for (const std::string& name : a.names) {
            SCOPED_TRACE(a.what + ": " + name);
            SetDecoderPath(DecoderPath::Reference);
            Extraction reference = Extract(a.archive, name);
            SetDecoderPath(DecoderPath::Fast);
            Extraction fast = Extract(a.archive, name);
            EXPECT_EQ(reference.result, 1);
            EXPECT_TRUE(reference.data == a.contents[&name - a.names.data()]);
            EXPECT_EQ(fast.result, reference.result);
            EXPECT_EQ(fast.size, reference.size);
            EXPECT_TRUE(fast.data == reference.data);
        }
    }
}

TEST(FastPath, DamagedArchivesFromThePacker) {
    const std::vector<CorpusArchive>& corpus = Corpus();
    ASSERT_FALSE(corpus.empty());
    std::mt19937 random(8);
    for (const CorpusArchive& a : corpus) {
        for (int round = 0; round < 20; ++round) {
            Bytes damaged = a.archive;
            if (round % 2 == 0) {
                damaged[20 + random() % (damaged.size() - 20)] ^= static_cast<unsigned char>(1u << (random() % 8));
            } else {
                damaged.resize(20 + random() % (damaged.size() - 20));
            }
            const std::string& name = a.names[random() % a.names.size()];
            SCOPED_TRACE(a.what + ": " + name + " round " + std::to_string(round));
            SetDecoderPath(DecoderPath::Reference);
            Extraction reference = Extract(damaged, name);
            UnpackState referenceState = unpackState;
            SetDecoderPath(DecoderPath::Fast);
            Extraction fast = Extract(damaged, name);
            EXPECT_EQ(fast.result, reference.result);
            EXPECT_EQ(fast.size, reference.size);
            EXPECT_TRUE(fast.data == reference.data);
            EXPECT_EQ(fast.reason, reference.reason);
            // Where the decoder stopped tells apart two failures that look the same outside.
            EXPECT_EQ(unpackState.inputPos, referenceState.inputPos);
            EXPECT_EQ(unpackState.bitOffset, referenceState.bitOffset);
            EXPECT_EQ(unpackState.writePos, referenceState.writePos);
            EXPECT_EQ(unpackState.recentCount, referenceState.recentCount);
        }
    }
}

TEST(FastPath, AudioRunsInBothForms) {
    // Audio blocks of (channels, symbols), each ended by the table switch but the last: a switch
    // at each channel of the round that ends the channels' first and second 32 bytes, blocks whose
    // byte counts leave the channels apart, and long runs over many rounds.
    struct Block {
        uint32_t channels, symbols;
    };
    const std::vector<std::vector<Block>> cases = {
        {{1, 31}, {1, 32}, {1, 33}, {1, 4000}},
        {{2, 62}, {2, 63}, {2, 64}, {2, 65}, {2, 4001}},
        {{3, 93}, {3, 95}, {3, 96}, {3, 97}, {3, 191}, {3, 4002}},
        {{4, 124}, {4, 125}, {4, 127}, {4, 128}, {4, 129}, {4, 255}, {4, 4003}},
        {{3, 50}, {4, 3000}, {2, 7}, {4, 2000}},
        {{4, 6}, {1, 1}, {4, 5000}},
    };
    std::mt19937 random(77);
    for (bool wide : {false, true}) {
        AllowWideAudioRuns(wide);
        if (!wide) {
            ASSERT_FALSE(WideAudioRuns());
        }
        if (wide && !WideAudioRuns()) continue;
        for (size_t i = 0; i < cases.size(); ++i) {
            StreamWriter w;
            uint32_t size = 0;
            for (size_t b = 0; b < cases[i].size(); ++b) {
                size += cases[i][b].symbols;
                w.AudioTables(cases[i][b].channels);
                // Mostly small residuals, as audio has them, so that the weights move.
                for (uint32_t k = 0; k < cases[i][b].symbols; ++k) {
                    uint32_t r = random();
                    w.AudioSymbol(r % 4 == 0 ? r % 256 : (r % 9 + 252) % 256);
                }
                if (b + 1 < cases[i].size()) w.AudioSymbol(256);
            }
            Bytes packed = w.Finish();
            std::string what = (wide ? "wide, case " : "baseline, case ") + std::to_string(i);
            ExpectSamePaths({{packed, size, false, true}}, what);
            ExpectSamePaths({{packed, size / 3, false, true}, {packed, size, true, true}}, what + ", solid");
        }
    }
    AllowWideAudioRuns(true);
}

namespace {
// Audio codes for the rounds' lookups of two codes at once. Short: 2 and 4 bits, so that two
// codes fit in one lookup; stepped: every length from 1 to 15, the table switch at 15, so that a
// pair may or may not fit and a code may be longer than the lookup; flat: 9 bits, never a pair.
enum class AudioCodes { Short, Stepped, Flat };

std::vector<uint8_t> AudioCodeLengths(AudioCodes codes) {
    std::vector<uint8_t> lengths(257, 0);
    if (codes == AudioCodes::Flat) return std::vector<uint8_t>(257, 9);
    if (codes == AudioCodes::Short) {
        for (uint32_t s : {0, 1, 255}) lengths[s] = 2;
        for (uint32_t s : {2, 3, 254, 256}) lengths[s] = 4;
        return lengths;
    }
    const uint32_t order[] = {0, 255, 1, 254, 2, 253, 3, 252, 4, 251, 5, 250, 6, 249, 7};
    for (uint32_t k = 0; k < 15; ++k) lengths[order[k]] = static_cast<uint8_t>(k + 1);
    lengths[256] = 15;
    return lengths;
}

// Residuals of a code's shortest symbols or of its longer ones: 4 bits in the short code, 12 to
// 15 in the stepped one, any byte in the flat one.
std::vector<uint32_t> AudioResiduals(AudioCodes codes, bool longOnes) {
    if (codes == AudioCodes::Short)
        return longOnes ? std::vector<uint32_t>{2, 3, 254} : std::vector<uint32_t>{0, 1, 255};
    if (codes == AudioCodes::Stepped)
        return longOnes ? std::vector<uint32_t>{250, 6, 249, 7} : std::vector<uint32_t>{0, 255, 1, 254, 2};
    if (longOnes) {
        std::vector<uint32_t> all(256);
        for (uint32_t s = 0; s < 256; ++s) all[s] = s;
        return all;
    }
    return {0, 1, 255, 2, 254};
}
}  // namespace

TEST(FastPath, AudioRunsWithTwoCodesALookup) {
    // Blocks of (codes of each channel, residuals: a share of long ones in 4, symbols), each ended
    // by the table switch but the last, coded for the channel that reads it: pairs of channels
    // whose codes fit one lookup, a long code in either half, a pair cut by the table switch in
    // either half (one channel: two rounds cut in the second), and the odd channel of three.
    struct Block {
        std::vector<AudioCodes> codes;
        uint32_t longShare, symbols;
    };
    using C = AudioCodes;
    const std::vector<std::vector<Block>> cases = {
        {{{C::Short}, 0, 31}, {{C::Short}, 0, 32}, {{C::Stepped}, 1, 33}, {{C::Short}, 1, 3000}},
        {{{C::Short, C::Stepped}, 1, 63},
         {{C::Stepped, C::Short}, 1, 64},
         {{C::Short, C::Short}, 0, 65},
         {{C::Short, C::Flat}, 1, 4001}},
        {{{C::Short, C::Short, C::Stepped}, 1, 95},
         {{C::Stepped, C::Short, C::Short}, 0, 97},
         {{C::Short, C::Short, C::Short}, 0, 4002}},
        {{{C::Short, C::Stepped, C::Short, C::Short}, 1, 125},
         {{C::Short, C::Short, C::Short, C::Short}, 0, 126},
         {{C::Stepped, C::Short, C::Flat, C::Short}, 2, 127},
         {{C::Short, C::Short, C::Stepped, C::Short}, 1, 129},
         {{C::Short, C::Short, C::Short, C::Short}, 0, 5003}},
        {{{C::Stepped, C::Stepped, C::Stepped, C::Stepped}, 4, 3000},
         {{C::Stepped, C::Short}, 2, 2000},
         {{C::Short}, 0, 7},
         {{C::Short, C::Stepped, C::Short, C::Stepped}, 1, 4000}},
    };
    std::mt19937 random(2024);
    for (bool wide : {false, true}) {
        AllowWideAudioRuns(wide);
        if (wide && !WideAudioRuns()) continue;
        for (size_t i = 0; i < cases.size(); ++i) {
            StreamWriter w;
            uint32_t size = 0;
            uint32_t channel = 0;
            for (size_t b = 0; b < cases[i].size(); ++b) {
                const Block& block = cases[i][b];
                uint32_t channels = static_cast<uint32_t>(block.codes.size());
                std::vector<uint8_t> lengths;
                std::vector<CanonicalCode> code;
                for (AudioCodes c : block.codes) {
                    std::vector<uint8_t> l = AudioCodeLengths(c);
                    lengths.insert(lengths.end(), l.begin(), l.end());
                    code.emplace_back(l);
                }
                w.AudioTables(channels, lengths);
                // The table switch leaves the channel where it was read.
                if (channel >= channels) channel = 0;
                size += block.symbols;
                for (uint32_t k = 0; k < block.symbols; ++k) {
                    std::vector<uint32_t> from = AudioResiduals(block.codes[channel], random() % 4 < block.longShare);
                    code[channel].Put(w.bits, from[random() % from.size()]);
                    if (++channel == channels) channel = 0;
                }
                if (b + 1 < cases[i].size()) code[channel].Put(w.bits, 256);
            }
            Bytes packed = w.Finish();
            std::string what = (wide ? "wide, case " : "baseline, case ") + std::to_string(i);
            ExpectSamePaths({{packed, size, false, true}}, what);
            ExpectSamePaths({{packed, size / 3, false, true}, {packed, size, true, true}}, what + ", solid");
        }
    }
    AllowWideAudioRuns(true);
}
