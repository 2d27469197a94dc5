#include "app/playback.h"

#include "app/startup.h"
#include "app/ticker.h"
#include "skin/backbuffer.h"
#include "skin/mainwindow.h"
#include "sound/bass.h"
#include "sound/xm.h"

bool paused = false;
uint32_t musicHandle = 0;
extern const uint32_t tuneLoadFlags = 2070;

int SelectTune(int index) {
    currentTuneIndex = index;
    RestoreBackBuffer();
    return PlayTune(tuneTable[index]);
}

int PlayTune(const TuneEntry& entry) {
    unsigned char* data = nullptr;
    uint32_t size = 0;
    // A click on a head while paused should be heard: output restarts here in every case, so
    // the flag follows it even when the tune then fails to start.
    BASS_Stop();
    BASS_Start();
    paused = false;
    if (!ExtractEntry(data, size, entry.fileName, tuneArchive)) {
        delete[] data;
        return 0;
    }
    BASS_MusicFree(musicHandle);
    // The load call measures the module from its own headers; one that claims more than was
    // extracted would be read past its buffer, so it fails here as a load that failed.
    size_t extent = 0;
    musicHandle = XmMeasure(data, size, &extent) ? BASS_MusicLoad(1, data, 0, 0, tuneLoadFlags) : 0;
    if (musicHandle == 0) {
        delete[] data;
        return 0;
    }
    if (!BASS_MusicPlay(musicHandle)) {
        delete[] data;
        return 0;
    }
    currentTune = &entry;
    captionTuneTitle = entry.title;
    paused = false;
    RefreshTitle();
    tickerStart = GetTickCount();
    delete[] data;
    return 1;
}

void TogglePause() {
    if (paused) {
        BASS_Start();
        paused = false;
    } else {
        BASS_Pause();
        paused = true;
    }
}
