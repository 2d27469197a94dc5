#include "app/windowed.h"

#include <new>

#include "app/playback.h"
#include "app/ticker.h"
#include "resources/ids.h"
#include "skin/backbuffer.h"
#include "skin/mainwindow.h"
#include "skin/skin.h"
#include "sound/bass.h"

namespace {

const DWORD passWaitMs = 10;

void RunClickActions(int32_t x, int32_t y) {
    for (int i = 0; i < tuneCount; ++i) {
        if (TuneHolds(tuneTable[i], x, y)) {
            SelectTune(i);
        }
    }
    if (AreaHolds(infoArea, x, y)) {
        MessageBoxA(mainWindow, infoText, "INFO", MB_ICONINFORMATION);
    }
    if (AreaHolds(pauseArea, x, y)) {
        TogglePause();
    }
    if (AreaHolds(closeArea, x, y)) {
        DestroyWindow(mainWindow);
    }
}

}  // namespace

HCURSOR handCursor = nullptr;
extern const PointerArea infoArea = {102, 324, 131, 366};
extern const PointerArea pauseArea = {83, 343, 100, 362};
extern const PointerArea closeArea = {65, 347, 81, 364};

extern const char* const infoText =
    "-=- zumbalo -=-\n"
    "\n"
    "music and graphics by orvena\n"
    "code by tallik of quillwork\n"
    "\n"
    "in spite of the arrogant-sounding title,\n"
    "take this musicdisc as a respect to\n"
    "the greatest dudes in spain\n"
    "of the tramunta.example posse.\n"
    "\n"
    "all musics are 4channel XMs\n"
    "under 100 kilobytes.\n"
    "\n"
    "(c) 2026 orvena & tallik, spain. all rights reserved.";

bool OverAnyArea(int32_t x, int32_t y) {
    for (int i = 0; i < tuneCount; ++i) {
        if (TuneHolds(tuneTable[i], x, y)) {
            return true;
        }
    }
    return AreaHolds(infoArea, x, y) || AreaHolds(pauseArea, x, y) || AreaHolds(closeArea, x, y);
}

int RunWindowedMode() {
    int status = 0;
    if (!StartWindowedMode(status)) {
        return status;
    }
    RunMainLoop();
    StopWindowedMode();
    return 0;
}

bool StartWindowedMode(int& status) {
    try {
        mainSkin = new (std::nothrow) SkinObject(regionId, artworkId);
    } catch (const char*) {
        mainSkin = nullptr;
    }
    if (!mainSkin) {
        MessageBoxA(nullptr, skinErrorText, "Oh my...", MB_ICONWARNING);
        status = -1;
        return false;
    }
    pristineSurface = LoadBitmapSurface(artworkId);
    fontSurface = LoadBitmapSurface(fontId);

    mainWindow = CreateMainWindow(mainSkin->Width(), mainSkin->Height(), "disk", programTitle);
    if (!mainWindow) {
        status = -1;
        return false;
    }
    mainSkin->Attach(mainWindow);
    mainSkin->Invalidate();
    ShowWindow(mainWindow, SW_SHOW);

    if (!BASS_Init(-1, 44100, 32, mainWindow)) {
        MessageBoxA(nullptr, "Unable to init BASS", "Oh my...", MB_ICONWARNING);
        status = 1;
        return false;
    }
    tickerStart = GetTickCount();
    return true;
}

void StopWindowedMode() {
    BASS_Stop();
    BASS_Free();
    delete mainSkin;
    mainSkin = nullptr;
}

void RunMainLoop() {
    handCursor = LoadCursorA(nullptr, IDC_HAND);
    while (IsWindow(mainWindow)) {
        RunPass();
    }
}

void RunPass() {
    uint32_t elapsed = GetTickCount() - tickerStart;
    clickedThisPass = false;

    MSG message;
    if (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&message);
        DispatchMessageA(&message);
    }
    // A window destroyed inside the dispatch (Escape, or the system closing it) also sets the
    // click flag; there is no pointer position relative to it any more, so no action runs.
    bool windowGone = !IsWindow(mainWindow);

    POINT pointer = {0, 0};
    bool pointerKnown = GetCursorPos(&pointer) && ScreenToClient(mainWindow, &pointer);

    RestoreBackBuffer();
    DrawTicker(elapsed, currentTuneIndex);
    // Only the pixels that changed go to the window system, before anything can wait for paints.
    PresentBackBuffer();

    if (pointerKnown) {
        // The areas never overlap, so one test covers the walk over heads and buttons.
        if (OverAnyArea(pointer.x, pointer.y)) {
            SetCursor(handCursor);
        }
        if (clickedThisPass && !windowGone) {
            RunClickActions(pointer.x, pointer.y);
            // A tune's start restored the buffer: the ticker it removed goes at the next paint.
            PresentBackBuffer();
        }
    }
    Sleep(passWaitMs);
}
