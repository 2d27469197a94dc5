// Test hooks of the sound layer: the recorded call log, the output the next BASS_Init opens,
// the player's state, and pulling mixed frames out of the null output.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

enum class BassOutputKind {
    platform,  // SDL2 audio (Unix) or waveOut (Windows); the default
    null,      // always opens; frames are mixed only when a test pulls them
    failing,   // never opens: BASS_Init returns 0
};

// Where the sound is cut (stop, pause, the playing tune freed or restarted), the last frame runs
// down to zero over this many frames; a paused tune that resumes fades in over as many. About
// 6 ms at 44.1 kHz: too short to hear as a fade.
constexpr uint32_t bassFadeFrames = 256;

struct BassState {
    bool initialized = false;    // BASS_Init succeeded and BASS_Free not yet called
    bool outputRunning = false;  // output started and neither paused nor stopped
    bool paused = false;         // BASS_Pause was the last output call
    uint32_t loadedCount = 0;    // modules loaded and not freed
    uint32_t lastLoaded = 0;     // handle of the last successful load still loaded, else 0
    uint32_t playing = 0;        // handle of the module that plays (0: none)
    uint32_t rate = 0;           // output rate given to BASS_Init
    void* window = nullptr;      // window given to BASS_Init
};

// Every call since the last clear, one line each, arguments as given:
// "BASS_Init(-1,44100,32,<window>)", "BASS_MusicLoad(1,<data>,0,0,2070)", "BASS_MusicFree(0)",
// "BASS_MusicPlay(1)", "BASS_Stop()" ... Pointers show as <window>/<data>, or <null> when null.
// The log is kept by the test-support library zumbalo_sound_calls, which a test links; it
// records from before main, and BassTestReset clears it.
const std::vector<std::string>& BassTestCalls();
void BassTestClearCalls();

// Where the layer sends its call lines (null: nowhere, as in the shipped program).
struct BassCallLog {
    void (*record)(const char* line);
    void (*clear)();
};
void BassTestSetCallLog(const BassCallLog* log);

// The output the next BASS_Init opens (the default is BassOutputKind::platform).
void BassTestSetOutput(BassOutputKind kind);

// Makes BASS_MusicPlay fail for every handle while set, as a device that cannot start would.
void BassTestSetPlayFails(bool fail);

BassState BassTestState();

// Mixes frames stereo 16-bit frames through the layer as the output thread would (silence when
// output is not running). Meant for the null output; safe from any thread.
void BassTestPull(int16_t* interleaved, uint32_t frames);

// Called by every pull, from the output's thread, with the frames just mixed (null: none). For
// measuring when sound reaches an output; keep it quick, it runs with the layer's lock held.
using BassPullObserver = void (*)(const int16_t* interleaved, uint32_t frames);
void BassTestSetPullObserver(BassPullObserver observer);

// Back to the state at program start: device closed, modules freed, log cleared, platform output.
void BassTestReset();
