// Every entry of an archive taken out once: by one walk (archive/walk.h), and by one ExtractEntry
// call per entry, which in a solid archive decodes again from the first entry each time. Archives:
// 300 small text files, solid and not, and a 16 MB file followed by 300 small ones, solid.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

#include "archive/archive.h"
#include "archive/walk.h"
#include "tests/core_corpus.h"

using core_test::CorpusBytes;

namespace {

struct Case {
    std::string name;
    CorpusBytes archive;
    std::vector<std::string> names;
};

std::vector<Case>& Cases() {
    static std::vector<Case> cases;
    return cases;
}

Case Make(const std::string& name, bool solid, size_t bigSize) {
    std::vector<std::pair<std::string, CorpusBytes>> files;
    if (bigSize != 0) files.emplace_back("big.bin", core_test::MixedData(bigSize));
    for (uint32_t i = 0; i < 300; ++i) {
        files.emplace_back("small" + std::to_string(i) + ".txt", core_test::EnglishText(500 + (i * 37) % 2500, i + 1));
    }
    Case c{name, core_test::PackWith(files, "auto", solid, 0, 0, 1), {}};
    for (const auto& file : files) c.names.push_back(file.first);
    return c;
}

// Counts the bytes handed over, so that nothing is optimised away.
class Counter : public WalkVisitor {
public:
    bool Wants(const WalkEntry&) override { return true; }
    void Write(const unsigned char*, uint32_t size) override { bytes += size; }
    void Finish(const WalkEntry&, ExtractError status) override { failed = failed || status != ExtractError::None; }
    uint64_t bytes = 0;
    bool failed = false;
};

void Walk(benchmark::State& state, size_t index) {
    Case& c = Cases()[index];
    for (auto _ : state) {
        MemoryArchive archive{c.archive.data(), static_cast<uint32_t>(c.archive.size()), 0};
        Counter counter;
        if (WalkEntries(archive, counter) != ExtractError::NoSuchEntry || counter.failed) {
            state.SkipWithError("walk failed");
            break;
        }
        benchmark::DoNotOptimize(counter.bytes);
    }
}

void EachByName(benchmark::State& state, size_t index) {
    Case& c = Cases()[index];
    for (auto _ : state) {
        for (const std::string& name : c.names) {
            MemoryArchive archive{c.archive.data(), static_cast<uint32_t>(c.archive.size()), 0};
            unsigned char* out = nullptr;
            uint32_t size = 0;
            if (!ExtractEntry(out, size, name.c_str(), archive)) {
                state.SkipWithError("extraction failed");
                break;
            }
            benchmark::DoNotOptimize(out);
            delete[] out;
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    Cases() = {Make("small-solid", true, 0), Make("small", false, 0), Make("big-then-small-solid", true, 16 << 20)};
    for (size_t i = 0; i < Cases().size(); ++i) {
        const Case& c = Cases()[i];
        if (c.archive.empty()) {
            std::fprintf(stderr, "walk_bench: cannot pack %s\n", c.name.c_str());
            return 1;
        }
        benchmark::RegisterBenchmark(("Walk/" + c.name).c_str(), Walk, i)->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("ExtractEach/" + c.name).c_str(), EachByName, i)->Unit(benchmark::kMillisecond);
    }
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
