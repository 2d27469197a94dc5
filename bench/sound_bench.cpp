// Replayer and output figures:
// - Render60s/<tune>: 60 s of each tune at 44,100 Hz stereo 16-bit into memory. The counter
//   "cpu_percent" is the share of one core that real-time playback takes (render time / 60 s).
// - RealTimePlaybackCpu: the process's CPU share while SDL (dummy driver) plays a tune in real time.
// - PlayLatency/null and /sdl-dummy: time from BASS_MusicPlay until the first audible (nonzero)
//   frame has been mixed for the output, plus that frame's place in its buffer. For SDL the
//   device still holds one buffer of 1024 frames (23.2 ms) ahead of it, reported as
//   "device_buffer_ms".
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "sound/bass.h"
#include "sound/bass_test.h"
#include "sound/xm.h"
#include "sound/xm_player.h"

namespace {

const char* const tunes[5] = {"brm-zidr.xm", "brm-kibd.xm", "brm-vimb.xm", "brm-ditr.xm", "brm-pids.xm"};
constexpr uint32_t rate = 44100;

std::vector<uint8_t> ReadTune(const char* name) {
    std::ifstream in(std::string(ZUMBALO_SOURCE_DIR) + "/resources/tunes/" + name, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void Render60s(benchmark::State& state) {
    std::vector<uint8_t> bytes = ReadTune(tunes[state.range(0)]);
    XmModule module;
    if (!XmLoad(bytes.data(), bytes.size(), &module, nullptr)) {
        state.SkipWithError("tune does not load");
        return;
    }
    constexpr uint32_t frames = 60 * rate;
    std::vector<int16_t> pcm(2 * size_t(frames));
    auto player = std::make_unique<XmPlayer>();
    double seconds = 0;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        XmPlayerStart(player.get(), &module, rate, true);
        XmRender16(player.get(), pcm.data(), frames);
        benchmark::DoNotOptimize(pcm.data());
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    state.SetLabel(tunes[state.range(0)]);
    state.counters["cpu_percent"] = 100.0 * seconds / double(state.iterations()) / 60.0;
}
BENCHMARK(Render60s)->DenseRange(0, 4)->Unit(benchmark::kMillisecond)->UseRealTime();

using Clock = std::chrono::steady_clock;
std::atomic<int64_t> heardAt{0};      // ns since the clock's epoch, 0 until heard
std::atomic<int64_t> heardOffset{0};  // frames before the first audible one in that pull

void Observe(const int16_t* pcm, uint32_t frames) {
    if (heardAt.load() != 0) return;
    for (uint32_t i = 0; i < 2 * frames; i++)
        if (pcm[i]) {
            heardOffset = i / 2;
            heardAt = Clock::now().time_since_epoch().count();
            return;
        }
}

void PlayLatency(benchmark::State& state, bool sdl) {
    BassTestReset();
    if (sdl)
        setenv("SDL_AUDIODRIVER", "dummy", 1);
    else
        BassTestSetOutput(BassOutputKind::null);
    if (!BASS_Init(-1, rate, 32, nullptr)) {
        state.SkipWithError("no output");
        return;
    }
    BassTestSetPullObserver(Observe);
    std::vector<uint8_t> bytes = ReadTune("brm-zidr.xm");
    uint32_t handle = BASS_MusicLoad(1, bytes.data(), 0, 0, 2070);
    std::vector<int16_t> pcm(2 * 1024);
    double total = 0;
    for (auto _ : state) {
        BASS_Stop();
        BASS_Start();
        heardAt = 0;
        auto start = Clock::now();
        BASS_MusicPlay(handle);
        if (!sdl) BassTestPull(pcm.data(), 1024);  // the null output mixes when pulled
        while (heardAt.load() == 0) std::this_thread::sleep_for(std::chrono::microseconds(100));
        double ms = double(heardAt.load() - start.time_since_epoch().count()) / 1e6 + heardOffset * 1000.0 / rate;
        total += ms;
        state.SetIterationTime(ms / 1000);
    }
    state.counters["latency_ms"] = total / double(state.iterations());
    if (sdl) state.counters["device_buffer_ms"] = 1024 * 1000.0 / rate;
    BASS_MusicFree(handle);
    BassTestReset();
    unsetenv("SDL_AUDIODRIVER");
}
// Real-time playback through SDL's dummy driver for 5 s: the process's CPU time over that time
// (output thread and mixing included), as a share of one core.
void RealTimePlaybackCpu(benchmark::State& state) {
    BassTestReset();
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    if (!BASS_Init(-1, rate, 32, nullptr)) {
        state.SkipWithError("no output");
        return;
    }
    std::vector<uint8_t> bytes = ReadTune("brm-zidr.xm");
    uint32_t handle = BASS_MusicLoad(1, bytes.data(), 0, 0, 2070);
    double share = 0;
    for (auto _ : state) {
        std::clock_t cpuStart = std::clock();
        auto start = Clock::now();
        BASS_MusicPlay(handle);
        std::this_thread::sleep_for(std::chrono::seconds(5));
        double wall = std::chrono::duration<double>(Clock::now() - start).count();
        share = double(std::clock() - cpuStart) / CLOCKS_PER_SEC / wall;
    }
    state.counters["cpu_percent"] = 100.0 * share;
    BASS_Free();
    BassTestReset();
    unsetenv("SDL_AUDIODRIVER");
}
BENCHMARK(RealTimePlaybackCpu)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

BENCHMARK_CAPTURE(PlayLatency, null, false)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(50);
BENCHMARK_CAPTURE(PlayLatency, sdl_dummy, true)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

}  // namespace

BENCHMARK_MAIN();
