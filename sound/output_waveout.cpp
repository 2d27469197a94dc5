// waveOut output for the Windows build: a feeder thread keeps a ring of buffers queued and
// refills each one as the device hands it back.
#include "sound/output.h"

// mmsystem.h needs the types of windows.h first.
#include <windows.h>

#include <mmsystem.h>

namespace {

constexpr int bufferCount = 3;
constexpr int bufferFrames = 512;  // 11.6 ms at 44.1 kHz; three queued give about 35 ms

HWAVEOUT waveDevice = nullptr;
HANDLE doneEvent = nullptr;
HANDLE feeder = nullptr;
volatile LONG stopping = 0;
OutputPull pullFrames = nullptr;
WAVEHDR headers[bufferCount];
int16_t buffers[bufferCount][bufferFrames * 2];

void Queue(int k) {
    pullFrames(buffers[k], bufferFrames);
    headers[k].dwFlags &= ~WHDR_DONE;
    waveOutWrite(waveDevice, &headers[k], sizeof(WAVEHDR));
}

DWORD WINAPI Feed(LPVOID) {
    for (int k = 0; k < bufferCount; k++) Queue(k);
    while (!InterlockedCompareExchange(&stopping, 0, 0)) {
        WaitForSingleObject(doneEvent, 100);
        for (int k = 0; k < bufferCount; k++)
            if ((headers[k].dwFlags & WHDR_DONE) && !InterlockedCompareExchange(&stopping, 0, 0)) Queue(k);
    }
    return 0;
}

int WaveOpen(uint32_t rate, OutputPull pull) {
    if (waveDevice) return 0;
    WAVEFORMATEX format = {};
    format.wFormatTag = WAVE_FORMAT_PCM;
    format.nChannels = 2;
    format.nSamplesPerSec = rate;
    format.wBitsPerSample = 16;
    format.nBlockAlign = 4;
    format.nAvgBytesPerSec = rate * 4;
    doneEvent = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    if (!doneEvent) return 0;
    if (waveOutOpen(&waveDevice, WAVE_MAPPER, &format, DWORD_PTR(doneEvent), 0, CALLBACK_EVENT) != MMSYSERR_NOERROR) {
        waveDevice = nullptr;
        CloseHandle(doneEvent);
        doneEvent = nullptr;
        return 0;
    }
    pullFrames = pull;
    for (int k = 0; k < bufferCount; k++) {
        headers[k] = WAVEHDR{};
        headers[k].lpData = reinterpret_cast<LPSTR>(buffers[k]);
        headers[k].dwBufferLength = sizeof buffers[k];
        waveOutPrepareHeader(waveDevice, &headers[k], sizeof(WAVEHDR));
    }
    InterlockedExchange(&stopping, 0);
    feeder = CreateThread(nullptr, 0, Feed, nullptr, 0, nullptr);
    if (!feeder) {
        waveOutReset(waveDevice);
        for (int k = 0; k < bufferCount; k++) waveOutUnprepareHeader(waveDevice, &headers[k], sizeof(WAVEHDR));
        waveOutClose(waveDevice);
        waveDevice = nullptr;
        CloseHandle(doneEvent);
        doneEvent = nullptr;
        return 0;
    }
    return 1;
}

void WaveClose() {
    if (!waveDevice) return;
    InterlockedExchange(&stopping, 1);
    SetEvent(doneEvent);
    WaitForSingleObject(feeder, INFINITE);
    CloseHandle(feeder);
    feeder = nullptr;
    waveOutReset(waveDevice);
    for (int k = 0; k < bufferCount; k++) waveOutUnprepareHeader(waveDevice, &headers[k], sizeof(WAVEHDR));
    waveOutClose(waveDevice);
    waveDevice = nullptr;
    CloseHandle(doneEvent);
    doneEvent = nullptr;
}

}  // namespace

const Output platformOutput = {"waveout", WaveOpen, WaveClose};
