// Decode throughput of ExtractEntry (MB of output per second) against zlib's inflate of the same
// bytes compressed at level 9, on an XM tune, a few MB of English text and a 20 MB mixed file,
// all packed by our own packer. Both decoding loops are measured; after the runs the ratios
// ours / zlib are printed (above 1.0: ours is faster). Peak heap use of one extraction is counted
// by the replaced global operator new and reported as counters.
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <new>
#include <string>
#include <vector>

#include "archive/archive.h"
#include "tests/core_corpus.h"
#include "unpack/unpack.h"

using core_test::CorpusBytes;

// Heap accounting: every block carries its size in front of it. Sanitizer builds keep their
// own allocator, so there the counts stay at zero.
namespace {
size_t heapNow = 0;
size_t heapPeak = 0;
}  // namespace

#ifndef __SANITIZE_ADDRESS__
namespace {

void* CountedAlloc(size_t size) {
    void* block = std::malloc(size + 16);
    if (block == nullptr) return nullptr;
    *static_cast<size_t*>(block) = size;
    heapNow += size;
    if (heapNow > heapPeak) heapPeak = heapNow;
    return static_cast<char*>(block) + 16;
}

void CountedFree(void* p) {
    if (p == nullptr) return;
    void* block = static_cast<char*>(p) - 16;
    heapNow -= *static_cast<size_t*>(block);
    std::free(block);
}
}  // namespace

void* operator new(size_t size) {
    void* p = CountedAlloc(size);
    if (p == nullptr) throw std::bad_alloc();
    return p;
}
void* operator new[](size_t size) {
    void* p = CountedAlloc(size);
    if (p == nullptr) throw std::bad_alloc();
    return p;
}
void* operator new(size_t size, const std::nothrow_t&) noexcept { return CountedAlloc(size); }
void* operator new[](size_t size, const std::nothrow_t&) noexcept { return CountedAlloc(size); }
void operator delete(void* p) noexcept { CountedFree(p); }
void operator delete[](void* p) noexcept { CountedFree(p); }
void operator delete(void* p, size_t) noexcept { CountedFree(p); }
void operator delete[](void* p, size_t) noexcept { CountedFree(p); }
#endif

namespace {

struct Input {
    std::string name;
    CorpusBytes data;
    CorpusBytes archive;  // one entry, named "entry"
    CorpusBytes deflated;
};

std::vector<Input>& Inputs() {
    static std::vector<Input> inputs;
    return inputs;
}

bool Prepare() {
    CorpusBytes tune;
    // The largest of the tunes.
    for (const char* name : {"brm-ditr.xm", "brm-kibd.xm", "brm-pids.xm", "brm-vimb.xm", "brm-zidr.xm"}) {
        CorpusBytes data = core_test::ReadSourceFile(std::string("resources/tunes/") + name);
        if (data.size() > tune.size()) tune = data;
    }
    if (tune.empty()) {
        std::fprintf(stderr, "core_bench: resources/tunes/*.xm not found\n");
        return false;
    }
    Inputs() = {{"xm", tune, {}, {}},
                {"text", core_test::EnglishText(4 << 20), {}, {}},
                {"mixed", core_test::MixedData(20 << 20), {}, {}}};
    for (Input& in : Inputs()) {
        in.archive = core_test::PackWith({{"entry", in.data}}, "auto", false);
        uLongf size = compressBound(static_cast<uLong>(in.data.size()));
        in.deflated.resize(size);
        if (in.archive.empty() ||
            compress2(in.deflated.data(), &size, in.data.data(), static_cast<uLong>(in.data.size()), 9) != Z_OK) {
            std::fprintf(stderr, "core_bench: cannot pack %s\n", in.name.c_str());
            return false;
        }
        in.deflated.resize(size);
        std::printf("%-6s %9zu bytes: ours %9zu packed, zlib -9 %9zu\n", in.name.c_str(), in.data.size(),
                    in.archive.size(), in.deflated.size());
    }
    return true;
}

void Ours(benchmark::State& state, size_t index, DecoderPath path) {
    Input& in = Inputs()[index];
    SetDecoderPath(path);
    size_t peakExtra = 0;
    for (auto _ : state) {
        MemoryArchive archive{in.archive.data(), static_cast<uint32_t>(in.archive.size()), 0};
        unsigned char* out = nullptr;
        uint32_t size = 0;
        size_t before = heapNow;
        heapPeak = heapNow;
        if (!ExtractEntry(out, size, "entry", archive) || size != in.data.size()) {
            state.SkipWithError("extraction failed");
            break;
        }
        peakExtra = heapPeak - before;
        benchmark::DoNotOptimize(out);
        delete[] out;
    }
    SetDecoderPath(DecoderPath::Fast);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * in.data.size()));
    state.counters["peak_heap"] = static_cast<double>(peakExtra);
    state.counters["peak_minus_output"] = static_cast<double>(peakExtra - in.data.size());
}

void Zlib(benchmark::State& state, size_t index) {
    Input& in = Inputs()[index];
    CorpusBytes out(in.data.size());
    for (auto _ : state) {
        uLongf size = static_cast<uLongf>(out.size());
        if (uncompress(out.data(), &size, in.deflated.data(), static_cast<uLong>(in.deflated.size())) != Z_OK ||
            size != in.data.size()) {
            state.SkipWithError("inflate failed");
            break;
        }
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * in.data.size()));
}

// Keeps the throughput of every run, to print the ratios once all have run. With repetitions,
// the median stands for the benchmark.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name != "median") continue;
            auto it = run.counters.find("bytes_per_second");
            if (it != run.counters.end() && !run.error_occurred) rates[run.run_name.str()] = it->second.value;
        }
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> rates;
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (!Prepare()) return 1;
    for (size_t i = 0; i < Inputs().size(); ++i) {
        const std::string& name = Inputs()[i].name;
        benchmark::RegisterBenchmark(("ExtractEntry/fast/" + name).c_str(), Ours, i, DecoderPath::Fast)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("ExtractEntry/reference/" + name).c_str(), Ours, i, DecoderPath::Reference)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("ZlibInflate/" + name).c_str(), Zlib, i)->Unit(benchmark::kMillisecond);
    }
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\nthroughput in MB/s (10^6 bytes of output per second) and ratio ours / zlib:\n");
    for (const Input& in : Inputs()) {
        double zlib = reporter.rates["ZlibInflate/" + in.name];
        for (const char* path : {"fast", "reference"}) {
            double ours = reporter.rates[std::string("ExtractEntry/") + path + "/" + in.name];
            if (zlib > 0 && ours > 0) {
                std::printf("%-6s %-9s ours %8.1f  zlib %8.1f  ratio %.2f\n", in.name.c_str(), path, ours / 1e6,
                            zlib / 1e6, ours / zlib);
            }
        }
    }
    benchmark::Shutdown();
    return 0;
}
