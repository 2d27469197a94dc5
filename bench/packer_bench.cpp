// Packing speed (input bytes per second) and compressed size against zlib's deflate at level 9,
// the compressor of gzip -9, on the same bytes, at every packing level (the benchmark's argument). The counter "ratio"
// is our archive's size over zlib's output (below 1.0: ours is smaller). Ours counts the whole archive, headers
// included.
//   text:     licence texts every Debian system carries, each packed on its own, summed
//   text_all: the same texts as one entry (one stream)
//   xm:       the five tunes, as the solid archive the program embeds, against each tune
//             deflated on its own (summed) and against all five deflated as one stream
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "packer/packer.h"

namespace {

using Bytes = std::vector<unsigned char>;

Bytes ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

size_t DeflatedSize(const Bytes& data) {
    uLongf size = compressBound(static_cast<uLong>(data.size()));
    Bytes out(size);
    if (compress2(out.data(), &size, data.data(), static_cast<uLong>(data.size()), 9) != Z_OK) return 0;
    return size;
}

std::vector<PackFile> Texts() {
    static const char* const names[] = {"GPL-3", "GPL-2", "LGPL-2.1", "Apache-2.0", "GFDL-1.3", "MPL-2.0", "Artistic"};
    std::vector<PackFile> files;
    for (const char* name : names) {
        Bytes data = ReadFile(std::string("/usr/share/common-licenses/") + name);
        if (!data.empty()) files.push_back(PackFile{name, data});
    }
    return files;
}

std::vector<PackFile> Tunes() {
    static const char* const names[] = {"brm-zidr.xm", "brm-kibd.xm", "brm-vimb.xm", "brm-ditr.xm", "brm-pids.xm"};
    std::vector<PackFile> files;
    for (const char* name : names) {
        Bytes data = ReadFile(std::string(ZUMBALO_SOURCE_DIR) + "/resources/tunes/" + name);
        if (!data.empty()) files.push_back(PackFile{name, data});
    }
    return files;
}

size_t TotalSize(const std::vector<PackFile>& files) {
    size_t n = 0;
    for (const PackFile& f : files) n += f.data.size();
    return n;
}

// Packs `groups` (each one archive) on every iteration; reports sizes against `zlibSize`.
void Run(benchmark::State& state, const std::vector<std::vector<PackFile>>& groups, bool solid, size_t zlibSize) {
    size_t input = 0;
    for (const auto& g : groups) input += TotalSize(g);
    if (input == 0 || zlibSize == 0) {
        state.SkipWithError("input files missing");
        return;
    }
    PackOptions options;
    options.solid = solid;
    options.level = static_cast<int>(state.range(0));
    size_t packed = 0;
    for (auto _ : state) {
        packed = 0;
        for (const auto& g : groups) {
            Bytes archive;
            PackArchive(g, options, archive, nullptr, nullptr);
            packed += archive.size();
            benchmark::DoNotOptimize(archive.data());
        }
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * input));
    state.counters["input"] = static_cast<double>(input);
    state.counters["ours"] = static_cast<double>(packed);
    state.counters["zlib9"] = static_cast<double>(zlibSize);
    state.counters["ratio"] = static_cast<double>(packed) / static_cast<double>(zlibSize);
}

void BM_PackText(benchmark::State& state) {
    std::vector<std::vector<PackFile>> groups;
    size_t zlib = 0;
    for (const PackFile& f : Texts()) {
        groups.push_back({f});
        zlib += DeflatedSize(f.data);
    }
    Run(state, groups, false, zlib);
}

void BM_PackTextAll(benchmark::State& state) {
    PackFile all{"texts", {}};
    for (const PackFile& f : Texts()) all.data.insert(all.data.end(), f.data.begin(), f.data.end());
    Run(state, {{all}}, false, DeflatedSize(all.data));
}

void BM_PackTunes(benchmark::State& state) {
    std::vector<PackFile> tunes = Tunes();
    size_t zlib = 0;
    for (const PackFile& f : tunes) zlib += DeflatedSize(f.data);
    Run(state, {tunes}, true, zlib);
}

void BM_PackTunesOneStream(benchmark::State& state) {
    std::vector<PackFile> tunes = Tunes();
    Bytes all;
    for (const PackFile& f : tunes) all.insert(all.end(), f.data.begin(), f.data.end());
    Run(state, {tunes}, true, DeflatedSize(all));
}

}  // namespace

BENCHMARK(BM_PackText)->DenseRange(1, 5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PackTextAll)->DenseRange(1, 5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PackTunes)->DenseRange(1, 5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PackTunesOneStream)->DenseRange(1, 5)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
