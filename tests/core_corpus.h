// Deterministic sample data and archives made from it by our own packer. Shared by the core tests, the core benchmark
// and the fuzz seed generator.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace core_test {

using CorpusBytes = std::vector<unsigned char>;

// English-like text from a fixed word list: words, punctuation, sentences and paragraphs.
CorpusBytes EnglishText(size_t size, uint32_t seed = 1);
// Interleaved audio-like samples: `channels` channels of slowly varying waves with some noise,
// 8-bit or 16-bit little-endian.
CorpusBytes AudioLike(size_t frames, uint32_t channels, bool sixteenBit, uint32_t seed = 1);
// Blocks of text, audio-like data, runs, random bytes and repeated structures, one after another.
CorpusBytes MixedData(size_t size, uint32_t seed = 1);
// A file of the project's resources, or empty when it cannot be read.
CorpusBytes ReadSourceFile(const std::string& relativePath);

struct CorpusArchive {
    std::string what;
    CorpusBytes archive;
    std::vector<std::string> names;
    std::vector<CorpusBytes> contents;
};

// Archives of every kind the packer writes (stored, LZ, audio, mixed, solid, empty entries, an
// entry over 1 MiB).
std::vector<CorpusArchive> PackerCorpus();

// Packs `files` (name, data) with the given method ("store", "lz", "audio", "auto") into one
// archive; empty when the packer fails.
// `chainDepth` is the match finder's effort: low for test corpora, the level's own (0) for
// the archives that are measured.
CorpusBytes PackWith(const std::vector<std::pair<std::string, CorpusBytes>>& files, const std::string& method,
                     bool solid, int chainDepth = 0, uint32_t lzBlockSymbols = 0, int level = 5);

}  // namespace core_test
