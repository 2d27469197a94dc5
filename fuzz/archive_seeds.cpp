// Writes the seed inputs of archive_fuzz: small archives made by our packer, each behind the
// name of one of its entries (one byte of length, then the name).
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "tests/core_corpus.h"

using core_test::CorpusBytes;

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: archive_seeds DIRECTORY\n");
        return 2;
    }
    const std::string dir = argv[1];
    using Files = std::vector<std::pair<std::string, CorpusBytes>>;
    CorpusBytes runs;
    for (int i = 0; i < 12; ++i) runs.insert(runs.end(), 20 + i * 9, static_cast<unsigned char>(i * 21));
    CorpusBytes tune = core_test::ReadSourceFile("resources/tunes/brm-ditr.xm");
    if (tune.size() > 24000) tune.resize(24000);

    struct Seed {
        const char* tag;
        Files files;
        const char* method;
        bool solid;
        int level = 5;
    };
    std::vector<Seed> seeds = {
        {"text-lz", {{"text.txt", core_test::EnglishText(3000)}}, "lz", false},
        {"text-store", {{"text.txt", core_test::EnglishText(700)}}, "store", false},
        {"runs", {{"runs.bin", runs}, {"empty", {}}}, "auto", false},
        {"mono", {{"mono.raw", core_test::AudioLike(2500, 1, false)}}, "audio", false},
        {"stereo16", {{"s16.raw", core_test::AudioLike(800, 2, true)}}, "audio", false},
        {"quad", {{"quad.raw", core_test::AudioLike(700, 4, false)}}, "auto", false},
        {"mixed", {{"mixed.bin", core_test::MixedData(9000)}}, "auto", false},
        {"solid",
         {{"one.txt", core_test::EnglishText(1500, 2)},
          {"two.raw", core_test::AudioLike(900, 3, false)},
          {"three.txt", core_test::EnglishText(1200, 3)}},
         "auto",
         true},
        {"tune", {{"tune.xm", tune}}, "auto", false},
    };
    // The lower levels parse their own ways.
    Files levelFiles = {{"mixed.bin", core_test::MixedData(6000)}, {"text.txt", core_test::EnglishText(900, 4)}};
    static const char* const levelTags[] = {"level1", "level2", "level3", "level4"};
    for (int level = 1; level <= 4; ++level) seeds.push_back({levelTags[level - 1], levelFiles, "auto", true, level});
    int written = 0;
    for (const Seed& seed : seeds) {
        if (seed.files.front().second.empty() && std::string(seed.tag) == "tune") continue;
        int chainDepth = seed.level == 5 ? 16 : 0;
        CorpusBytes archive = core_test::PackWith(seed.files, seed.method, seed.solid, chainDepth, 0, seed.level);
        if (archive.empty()) {
            std::fprintf(stderr, "archive_seeds: the packer failed on %s\n", seed.tag);
            return 1;
        }
        for (const auto& [name, data] : seed.files) {
            std::string path = dir + "/" + seed.tag + "-" + name;
            std::ofstream out(path, std::ios::binary);
            out.put(static_cast<char>(name.size()));
            out.write(name.data(), static_cast<std::streamsize>(name.size()));
            out.write(reinterpret_cast<const char*>(archive.data()), static_cast<std::streamsize>(archive.size()));
            if (!out) {
                std::fprintf(stderr, "archive_seeds: cannot write %s\n", path.c_str());
                return 1;
            }
            ++written;
        }
    }
    std::printf("archive_seeds: %d seeds in %s\n", written, dir.c_str());
    return 0;
}
