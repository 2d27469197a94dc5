// The sound layer: the program's sound calls over our XM replayer and an output.
// The output pulls mixed frames on its own thread; every call here takes the same lock as the
// pull, and nothing slow (parsing, freeing module memory) happens while it is held.
#include "sound/bass.h"

#include <cstdarg>
#include <cstdio>
#include <memory>
#include <vector>

#include "sound/bass_test.h"
#include "sound/lock.h"
#include "sound/output.h"
#include "sound/xm.h"
#include "sound/xm_player.h"

namespace {

constexpr uint32_t musicLoopFlag = 4;  // bit 2 of BASS_MusicLoad's flags: loop the tune forever
constexpr uint32_t mixChunk = 512;     // frames mixed per step of a pull

struct Music {
    uint32_t handle = 0;
    bool loop = false;
    bool playing = false;
    XmModule module;
    XmPlayer player;
};

SoundLock soundLock;  // guards everything below
const Output* output = nullptr;
uint32_t outputRate = 0;
void* outputWindow = nullptr;
bool outputRunning = false;
bool outputPaused = false;
std::vector<std::unique_ptr<Music>> musics;
uint32_t nextHandle = 1;
uint32_t lastLoaded = 0;
float mixBuffer[mixChunk * 2];
BassPullObserver pullObserver = nullptr;
bool failPlays = false;  // test hook: BASS_MusicPlay refuses every handle

// Declicking. Where the sound is cut (stop, pause, the playing tune freed or restarted), the
// output would jump from its last frame to whatever comes next, which is heard as a click; so
// that frame's value runs down to zero over bassFadeFrames, added to what follows. A paused tune
// that resumes is faded in over the same length. The tunes themselves are never altered
// otherwise, and no frame of them is skipped or delayed.
float lastSent[2] = {};  // the last frame handed to the output, before conversion
float runDown[2] = {};   // the value running down
uint32_t runDownLeft = 0;
uint32_t fadeInLeft = 0;

void CutSound() {
    runDown[0] = lastSent[0];
    runDown[1] = lastSent[1];
    runDownLeft = bassFadeFrames;
    fadeInLeft = 0;
}

BassOutputKind nextOutput = BassOutputKind::platform;
// Set by the test-support library only: the shipped program keeps no call log.
const BassCallLog* callLog = nullptr;

void Log(const char* format, ...) __attribute__((format(printf, 1, 2)));
void Log(const char* format, ...) {
    if (!callLog) return;
    char line[160];
    va_list args;
    va_start(args, format);
    std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    callLog->record(line);
}

const char* PointerText(const void* p, const char* name) { return p ? name : "<null>"; }

Music* Find(uint32_t handle) {
    for (auto& m : musics)
        if (m->handle == handle) return m.get();
    return nullptr;
}

// Called by the output with the lock not held.
void Pull(int16_t* out, uint32_t frames) {
    SoundGuard guard(soundLock);
    int16_t* first = out;
    uint32_t total = frames;
    while (frames > 0) {
        uint32_t n = frames < mixChunk ? frames : mixChunk;
        for (uint32_t i = 0; i < 2 * n; i++) mixBuffer[i] = 0.0f;
        if (outputRunning) {
            for (auto& m : musics) {
                if (!m->playing) continue;
                if (XmMixAdd(&m->player, mixBuffer, n) < n) m->playing = false;
            }
        }
        for (uint32_t i = 0; i < n && fadeInLeft > 0; i++, fadeInLeft--) {
            float gain = float(bassFadeFrames - fadeInLeft) / float(bassFadeFrames);
            mixBuffer[2 * i] *= gain;
            mixBuffer[2 * i + 1] *= gain;
        }
        for (uint32_t i = 0; i < n && runDownLeft > 0; i++, runDownLeft--) {
            float gain = float(runDownLeft) / float(bassFadeFrames + 1);
            mixBuffer[2 * i] += runDown[0] * gain;
            mixBuffer[2 * i + 1] += runDown[1] * gain;
        }
        lastSent[0] = mixBuffer[2 * n - 2];
        lastSent[1] = mixBuffer[2 * n - 1];
        XmToS16Block(mixBuffer, out, 2 * size_t(n));
        out += 2 * n;
        frames -= n;
    }
    if (pullObserver) pullObserver(first, total);
}

const Output* OutputFor(BassOutputKind kind) {
    switch (kind) {
        case BassOutputKind::null: return &nullOutput;
        case BassOutputKind::failing: return &failingOutput;
        default: return &platformOutput;
    }
}

bool ReadFileBytes(const char* path, uint32_t offset, uint32_t length, std::vector<uint8_t>* bytes) {
    std::FILE* in = std::fopen(path, "rb");
    if (!in) return false;
    bytes->clear();
    uint8_t block[16384];
    size_t got;
    while ((got = std::fread(block, 1, sizeof block, in)) > 0) bytes->insert(bytes->end(), block, block + got);
    bool failed = std::ferror(in) != 0;
    std::fclose(in);
    if (failed || offset > bytes->size()) return false;
    bytes->erase(bytes->begin(), bytes->begin() + offset);
    if (length != 0 && length < bytes->size()) bytes->resize(length);
    return true;
}

}  // namespace

extern "C" {

int BASS_Init(int device, uint32_t freq, uint32_t flags, void* win) {
    Log("BASS_Init(%d,%u,%u,%s)", device, unsigned(freq), unsigned(flags), PointerText(win, "<window>"));
    if (device < -1) return 0;
    uint32_t rate = freq ? freq : 44100;
    if (rate < 8000 || rate > 192000) return 0;
    const Output* chosen = nullptr;
    {
        SoundGuard guard(soundLock);
        if (output) return 0;  // already open
        chosen = OutputFor(nextOutput);
        outputRate = rate;
        outputRunning = true;
        outputPaused = false;
        lastSent[0] = lastSent[1] = 0.0f;
        runDownLeft = 0;
        fadeInLeft = 0;
    }
    // The output calls Pull, which takes the lock: open it without holding it.
    if (!chosen->open(rate, Pull)) {
        SoundGuard guard(soundLock);
        outputRunning = false;
        return 0;
    }
    SoundGuard guard(soundLock);
    output = chosen;
    outputWindow = win;
    return 1;
}

int BASS_Free() {
    Log("BASS_Free()");
    const Output* closing = nullptr;
    std::vector<std::unique_ptr<Music>> freed;
    {
        SoundGuard guard(soundLock);
        closing = output;
        outputRunning = false;
    }
    if (!closing) return 0;
    closing->close();
    SoundGuard guard(soundLock);
    output = nullptr;
    outputWindow = nullptr;
    outputPaused = false;
    freed.swap(musics);
    lastLoaded = 0;
    return 1;
}

int BASS_Start() {
    Log("BASS_Start()");
    SoundGuard guard(soundLock);
    if (!output) return 0;
    if (outputPaused) {
        for (auto& m : musics)
            if (m->playing) fadeInLeft = bassFadeFrames;
    }
    outputRunning = true;
    outputPaused = false;
    return 1;
}

int BASS_Stop() {
    Log("BASS_Stop()");
    SoundGuard guard(soundLock);
    if (!output) return 0;
    if (outputRunning) CutSound();
    outputRunning = false;
    outputPaused = false;
    for (auto& m : musics) m->playing = false;
    return 1;
}

int BASS_Pause() {
    Log("BASS_Pause()");
    SoundGuard guard(soundLock);
    if (!output) return 0;
    if (outputRunning) CutSound();
    outputRunning = false;
    outputPaused = true;
    return 1;
}

uint32_t BASS_MusicLoad(int mem, const void* file, uint32_t offset, uint32_t length, uint32_t flags) {
    Log("BASS_MusicLoad(%d,%s,%u,%u,%u)", mem, PointerText(file, "<data>"), unsigned(offset), unsigned(length),
        unsigned(flags));
    {
        SoundGuard guard(soundLock);
        if (!output) return 0;
    }
    if (!file) return 0;
    // Parsing happens outside the lock so that the output never waits for it.
    auto music = std::make_unique<Music>();
    music->loop = (flags & musicLoopFlag) != 0;
    if (mem) {
        const uint8_t* bytes = static_cast<const uint8_t*>(file) + offset;
        size_t size = length;
        if (size == 0 && !XmMeasure(bytes, xmMaxFileSize, &size)) return 0;
        if (!XmLoad(bytes, size, &music->module, nullptr)) return 0;
    } else {
        std::vector<uint8_t> bytes;
        if (!ReadFileBytes(static_cast<const char*>(file), offset, length, &bytes)) return 0;
        if (!XmLoad(bytes.data(), bytes.size(), &music->module, nullptr)) return 0;
    }
    SoundGuard guard(soundLock);
    if (!output) return 0;
    music->handle = nextHandle++;
    if (nextHandle == 0) nextHandle = 1;
    uint32_t handle = music->handle;
    musics.push_back(std::move(music));
    lastLoaded = handle;
    return handle;
}

int BASS_MusicPlay(uint32_t handle) {
    Log("BASS_MusicPlay(%u)", unsigned(handle));
    SoundGuard guard(soundLock);
    Music* m = output ? Find(handle) : nullptr;
    if (!m || failPlays) return 0;
    if (m->playing && outputRunning) CutSound();
    XmPlayerStart(&m->player, &m->module, outputRate, m->loop);
    m->playing = true;
    return 1;
}

int BASS_MusicFree(uint32_t handle) {
    Log("BASS_MusicFree(%u)", unsigned(handle));
    std::unique_ptr<Music> freed;  // destroyed after the lock is released
    SoundGuard guard(soundLock);
    for (auto it = musics.begin(); it != musics.end(); ++it) {
        if ((*it)->handle != handle) continue;
        if ((*it)->playing && outputRunning) CutSound();
        freed = std::move(*it);
        musics.erase(it);
        if (lastLoaded == handle) lastLoaded = 0;
        return 1;
    }
    return 0;
}

}  // extern "C"

void BassTestSetCallLog(const BassCallLog* log) { callLog = log; }

void BassTestSetPlayFails(bool fail) {
    SoundGuard guard(soundLock);
    failPlays = fail;
}

void BassTestSetOutput(BassOutputKind kind) {
    SoundGuard guard(soundLock);
    nextOutput = kind;
}

BassState BassTestState() {
    SoundGuard guard(soundLock);
    BassState s;
    s.initialized = output != nullptr;
    s.outputRunning = outputRunning && output != nullptr;
    s.paused = outputPaused;
    s.loadedCount = uint32_t(musics.size());
    s.lastLoaded = lastLoaded;
    for (auto& m : musics)
        if (m->playing) s.playing = m->handle;
    s.rate = output ? outputRate : 0;
    s.window = outputWindow;
    return s;
}

void BassTestPull(int16_t* interleaved, uint32_t frames) { Pull(interleaved, frames); }

void BassTestSetPullObserver(BassPullObserver observer) {
    SoundGuard guard(soundLock);
    pullObserver = observer;
}

void BassTestReset() {
    BASS_Free();
    BassTestSetOutput(BassOutputKind::platform);
    SoundGuard guard(soundLock);
    pullObserver = nullptr;
    failPlays = false;
    nextHandle = 1;
    if (callLog) callLog->clear();
}
