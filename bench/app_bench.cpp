// Costs of the program on its real embedded resources over the headless window system and the
// null sound output: one pass of the main loop, and SelectTune from the click to the module
// loaded and playing. "app_bench --scripted-run" instead runs the whole program once, a user
// clicking every head and then pressing Escape, so that a memory tool can watch its peak.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>

#include "app/playback.h"
#include "app/startup.h"
#include "app/ticker.h"
#include "app/tunes.h"
#include "app/windowed.h"
#include "platform/win32/headless.h"
#include "resources/embedded.h"
#include "skin/backbuffer.h"
#include "skin/mainwindow.h"
#include "skin/skin.h"
#include "sound/bass.h"
#include "sound/bass_test.h"

namespace {

const POINT heads[] = {{85, 240}, {111, 141}, {151, 51}, {308, 138}, {361, 268}};

void UseRealResources() {
    HeadlessReset();
    BassTestReset();
    BassTestSetOutput(BassOutputKind::null);
    Win32SetEmbeddedResources(EmbeddedResources(), EmbeddedResourceCount());
}

// The windowed mode up to the point where the loop would begin, with the loop's own first step.
bool StartProgram(benchmark::State& state) {
    UseRealResources();
    LoadTuneArchive();
    int status = 0;
    if (!StartWindowedMode(status)) {
        state.SkipWithError("the windowed mode did not start");
        return false;
    }
    handCursor = LoadCursorA(nullptr, IDC_HAND);
    return true;
}

void StopProgram() {
    DestroyWindow(mainWindow);
    StopWindowedMode();
    currentTuneIndex = -1;
    currentTune = nullptr;
    captionTuneTitle = nullptr;
    musicHandle = 0;
}

POINT OnScreen(POINT client) {
    POINT origin = HeadlessWindowPosition(mainWindow);
    return {origin.x + client.x, origin.y + client.y};
}

// Arg 0: the default list, pointer on no area. Arg 1: a tune playing, pointer on its head.
void BM_MainLoopPass(benchmark::State& state) {
    if (!StartProgram(state)) {
        return;
    }
    if (state.range(0) == 1) {
        if (!SelectTune(2)) {
            state.SkipWithError("no tune could be started from the embedded archive");
        }
        POINT at = OnScreen(heads[2]);
        HeadlessPointerMove(at.x, at.y);
    }
    for (auto _ : state) {
        RunPass();
    }
    state.counters["ticker_ms"] = double(GetTickCount() - tickerStart);
    StopProgram();
}
BENCHMARK(BM_MainLoopPass)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// A click on head `index`: extraction from the solid archive (every entry up to it decoded
// again), load and play.
void BM_SelectTune(benchmark::State& state) {
    if (!StartProgram(state)) {
        return;
    }
    int index = static_cast<int>(state.range(0));
    for (auto _ : state) {
        if (!SelectTune(index)) {
            state.SkipWithError("the tune could not be started from the embedded archive");
            break;
        }
    }
    state.SetLabel(tuneTable[index].fileName);
    StopProgram();
}
BENCHMARK(BM_SelectTune)->DenseRange(0, 4)->Unit(benchmark::kMillisecond);

int ScriptedRun() {
    UseRealResources();
    HeadlessSetCommandLine("zumbalo");
    for (int i = 0; i < 5; ++i) {
        HeadlessAt(DWORD(1000 + 2000 * i), [i] {
            POINT at = OnScreen(heads[i]);
            HeadlessClick(at.x, at.y);
        });
    }
    HeadlessAt(12000, [] {
        HeadlessActivate(mainWindow);
        HeadlessKeyPress(VK_ESCAPE);
    });
    static char tail[] = "";
    int status = WinMain(GetModuleHandleA(nullptr), nullptr, tail, SW_SHOWNORMAL);
    std::printf("scripted run: status %d, last tune %s\n", status, currentTune ? currentTune->fileName : "none");
    return status;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 2 && std::strcmp(argv[1], "--scripted-run") == 0) {
        return ScriptedRun();
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
