#include "tests/core_corpus.h"

#include <cmath>
#include <fstream>
#include <iterator>
#include <random>

#include "packer/packer.h"

namespace core_test {

namespace {

const char* const kWords[] = {
    "the",      "of",       "and",     "to",      "in",      "a",       "is",      "that",     "for",      "it",
    "as",       "was",      "with",    "be",      "by",      "on",      "not",     "he",       "this",     "are",
    "or",       "his",      "from",    "at",      "which",   "but",     "have",    "an",       "had",      "they",
    "you",      "were",     "their",   "one",     "all",     "we",      "can",     "her",      "has",      "there",
    "been",     "if",       "more",    "when",    "will",    "would",   "who",     "so",       "no",       "music",
    "tune",     "window",   "sound",   "little",  "program", "picture", "people",  "evening",  "river",    "morning",
    "letter",   "between",  "without", "through", "because", "another", "nothing", "together", "children", "thought",
    "country",  "remember", "quietly", "sudden",  "garden",  "harbour", "silver",  "machine",  "pattern",  "number",
    "question", "answer",   "friend",  "station", "winter",  "summer",  "journey", "mountain", "kitchen",  "strange",
};

uint32_t Next(std::mt19937& random, uint32_t n) { return static_cast<uint32_t>(random() % n); }

}  // namespace

CorpusBytes EnglishText(size_t size, uint32_t seed) {
    std::mt19937 random(seed);
    const size_t wordCount = sizeof kWords / sizeof kWords[0];
    std::string text;
    bool sentenceStart = true;
    uint32_t wordsInSentence = 0;
    uint32_t sentencesInParagraph = 0;
    while (text.size() < size) {
        // Common words far more often than rare ones.
        uint32_t r = Next(random, 1000);
        size_t index = r < 600 ? Next(random, 30) : r < 900 ? 30 + Next(random, 30) : Next(random, wordCount);
        std::string word = kWords[index];
        if (sentenceStart) word[0] = static_cast<char>(word[0] - 'a' + 'A');
        text += word;
        sentenceStart = false;
        ++wordsInSentence;
        if (wordsInSentence > 4 && Next(random, 10) < 2) {
            text += Next(random, 8) == 0 ? "?" : ".";
            sentenceStart = true;
            wordsInSentence = 0;
            if (++sentencesInParagraph > 3 && Next(random, 4) == 0) {
                text += "\n\n";
                sentencesInParagraph = 0;
                continue;
            }
        } else if (wordsInSentence > 2 && Next(random, 14) == 0) {
            text += ",";
        }
        text += " ";
    }
    text.resize(size);
    return CorpusBytes(text.begin(), text.end());
}

CorpusBytes AudioLike(size_t frames, uint32_t channels, bool sixteenBit, uint32_t seed) {
    std::mt19937 random(seed);
    CorpusBytes out;
    out.reserve(frames * channels * (sixteenBit ? 2 : 1));
    std::vector<double> phase(channels, 0.0);
    for (size_t i = 0; i < frames; ++i) {
        for (uint32_t c = 0; c < channels; ++c) {
            phase[c] += 0.01 + 0.013 * c + 0.002 * std::sin(static_cast<double>(i) / 5000.0);
            double v = 0.6 * std::sin(phase[c]) + 0.25 * std::sin(phase[c] * 2.7 + c) +
                       0.03 * (static_cast<double>(Next(random, 1000)) / 500.0 - 1.0);
            if (sixteenBit) {
                int32_t s = static_cast<int32_t>(v * 30000.0);
                out.push_back(static_cast<unsigned char>(s & 0xFF));
                out.push_back(static_cast<unsigned char>((s >> 8) & 0xFF));
            } else {
                out.push_back(static_cast<unsigned char>(static_cast<int32_t>(v * 120.0) + 128));
            }
        }
    }
    return out;
}

CorpusBytes MixedData(size_t size, uint32_t seed) {
    std::mt19937 random(seed);
    CorpusBytes out;
    out.reserve(size + 70000);
    uint32_t part = 0;
    while (out.size() < size) {
        size_t n = 4096 + Next(random, 65536);
        CorpusBytes piece;
        switch (part++ % 6) {
            case 0: piece = EnglishText(n, seed + part); break;
            case 1: piece = AudioLike(n / 2, 2, false, seed + part); break;
            case 2: piece.assign(n, static_cast<unsigned char>(Next(random, 256))); break;
            case 3:
                piece.resize(n / 4);
                for (auto& b : piece) b = static_cast<unsigned char>(random());
                break;
            case 4: {
                // Records that repeat with small changes, like tables in a binary file.
                for (size_t i = 0; piece.size() < n; ++i) {
                    uint32_t v = static_cast<uint32_t>(i * 40503u);
                    unsigned char record[16] = {'R',
                                                'E',
                                                'C',
                                                static_cast<unsigned char>(i),
                                                static_cast<unsigned char>(v),
                                                static_cast<unsigned char>(v >> 8),
                                                0,
                                                0,
                                                1,
                                                2,
                                                3,
                                                4,
                                                static_cast<unsigned char>(Next(random, 4)),
                                                0xFF,
                                                0xFE,
                                                0};
                    piece.insert(piece.end(), record, record + 16);
                }
                break;
            }
            default: piece = AudioLike(n / 4, 4, true, seed + part); break;
        }
        out.insert(out.end(), piece.begin(), piece.end());
    }
    out.resize(size);
    return out;
}

CorpusBytes ReadSourceFile(const std::string& relativePath) {
    std::ifstream in(std::string(ZUMBALO_SOURCE_DIR) + "/" + relativePath, std::ios::binary);
    if (!in) return {};
    return CorpusBytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

CorpusBytes PackWith(const std::vector<std::pair<std::string, CorpusBytes>>& files, const std::string& method,
                     bool solid, int chainDepth, uint32_t lzBlockSymbols, int level) {
    std::vector<PackFile> packFiles;
    for (const auto& [name, data] : files) packFiles.push_back(PackFile{name, data});
    PackOptions options;
    options.solid = solid;
    options.level = level;
    if (chainDepth > 0) options.chainDepth = chainDepth;
    if (lzBlockSymbols > 0) options.lzBlockSymbols = lzBlockSymbols;
    options.method = method == "store" ? PackStore : method == "lz" ? PackLz : method == "audio" ? PackAudio : PackAuto;
    CorpusBytes archive;
    std::string error;
    if (!PackArchive(packFiles, options, archive, nullptr, &error)) return {};
    return archive;
}

std::vector<CorpusArchive> PackerCorpus() {
    std::vector<CorpusArchive> corpus;
    auto add = [&](const std::string& what, const std::vector<std::pair<std::string, CorpusBytes>>& files,
                   const std::string& method, bool solid, int level = 5) {
        CorpusArchive a;
        a.what = what + " (" + method + (solid ? ", solid" : "") + ", level " + std::to_string(level) + ")";
        // Little match-finder effort keeps packing quick; short LZ blocks give many table blocks.
        a.archive = PackWith(files, method, solid, level == 5 ? 8 : 0, 3000, level);
        if (a.archive.empty()) return;
        for (const auto& [name, data] : files) {
            a.names.push_back(name);
            a.contents.push_back(data);
        }
        corpus.push_back(a);
    };
    CorpusBytes runs;
    for (int i = 0; i < 40; ++i) runs.insert(runs.end(), 50 + i * 13, static_cast<unsigned char>(i * 5));
    CorpusBytes binary(30000);
    std::mt19937 random(4);
    for (size_t i = 0; i < binary.size(); ++i) binary[i] = static_cast<unsigned char>(i % 7 == 0 ? random() : i / 97);

    std::vector<std::pair<std::string, CorpusBytes>> small = {
        {"text.txt", EnglishText(40000)}, {"runs.bin", runs}, {"binary.bin", binary}, {"empty", {}}};
    for (const char* method : {"store", "lz", "auto"}) add("small files", small, method, false);
    add("small files", small, "auto", true);

    std::vector<std::pair<std::string, CorpusBytes>> audio = {
        {"mono8.raw", AudioLike(20000, 1, false)},     {"stereo8.raw", AudioLike(15000, 2, false, 2)},
        {"three8.raw", AudioLike(9000, 3, false, 3)},  {"quad16.raw", AudioLike(6000, 4, true, 4)},
        {"stereo16.raw", AudioLike(9000, 2, true, 5)},
    };
    add("audio-like", audio, "audio", false);
    add("audio-like", audio, "auto", true);

    std::vector<std::pair<std::string, CorpusBytes>> tunes;
    for (const char* tune : {"brm-ditr.xm", "brm-kibd.xm", "brm-pids.xm", "brm-vimb.xm", "brm-zidr.xm"}) {
        CorpusBytes data = ReadSourceFile(std::string("resources/tunes/") + tune);
        if (!data.empty()) tunes.push_back({tune, data});
    }
    if (!tunes.empty()) {
        add("tunes", tunes, "auto", false);
        add("tunes", tunes, "auto", true);
        add("tunes", tunes, "lz", true);
        // The other levels parse and choose blocks their own ways.
        for (int level = 1; level < 5; ++level) add("tunes", tunes, "auto", true, level);
    }
    for (int level = 1; level < 5; ++level) add("small files", small, "auto", true, level);

    add("over 1 MiB", {{"mixed.bin", MixedData(1100000)}}, "auto", false);
    // The fastest level has a match finder of its own, carried from piece to piece.
    add("over 1 MiB", {{"mixed.bin", MixedData(1200000, 4)}}, "lz", false, 1);
    add("solid over 1 MiB",
        {{"a.bin", MixedData(500000, 2)}, {"b.txt", EnglishText(300000, 3)}, {"c.bin", MixedData(350000, 2)}}, "auto",
        true);
    return corpus;
}

}  // namespace core_test
