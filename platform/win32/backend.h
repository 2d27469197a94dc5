// The operations by which the window-system logic reaches the backend that shows its windows and
// delivers its input. Each backend fills one record; what it leaves null takes the default here,
// so the logic calls every operation without asking which backend it runs on.
#pragma once

#include <cstdint>

#include "platform/win32/win32.h"

namespace win32 {

struct Window;

struct BackendOps {
    const char* name = nullptr;
    // Takes the backend into use; false when it cannot run here. Default: keep the process's
    // signal handling, which SDL's audio would otherwise take over with no one to read its events.
    bool (*start)() = nullptr;

    // A window's state changed; the backend mirrors it. Default: nothing to mirror.
    void (*windowCreated)(Window& window) = nullptr;
    void (*windowDestroyed)(Window& window) = nullptr;
    void (*windowShown)(Window& window) = nullptr;
    void (*windowHidden)(Window& window) = nullptr;
    void (*windowMoved)(Window& window) = nullptr;
    void (*windowShape)(Window& window) = nullptr;
    void (*windowTitle)(Window& window) = nullptr;
    // The window's pixels in the damaged rectangle were painted. Default: they stay in memory.
    void (*present)(Window& window, const RECT& damaged) = nullptr;

    // Before the queue is read: new input goes into it. Default: none arrives.
    void (*beforePeek)() = nullptr;
    // A scripted press on its way through the queue: removed, about to be dispatched (true only
    // for such a press), dispatched. Default: no press is scripted.
    void (*pressRemoved)() = nullptr;
    bool (*pressDispatching)() = nullptr;
    void (*pressDispatched)() = nullptr;
    // GetMessageA's wait for something to arrive; false when nothing ever can. Default: 5 ms.
    bool (*waitForMessage)() = nullptr;
    // After Sleep has moved the virtual clock on. Default: nothing is scheduled.
    void (*slept)() = nullptr;
    // Sleep's wait in real time. Default: the thread sleeps for the whole time.
    void (*sleep)(DWORD milliseconds) = nullptr;

    // Default: the screen size and the pointer the state holds.
    void (*screenSize)(int* width, int* height) = nullptr;
    POINT (*pointer)() = nullptr;
    // The cursor shown changed to the given system cursor (0: none). Default: nothing shows it.
    void (*setCursor)(int systemId) = nullptr;
    // Default: the box printed to standard error, answered as if OK was pressed.
    int (*messageBox)(HWND owner, const char* text, const char* caption, UINT style) = nullptr;
    // One step of a caption move loop: the pointer and whether the button was released; false
    // when no step can come. Default: none can. Then the end of the loop.
    bool (*moveStep)(uintptr_t window, POINT* pointer, bool* released) = nullptr;
    void (*moveLoopDone)() = nullptr;
};

// The record with every null operation replaced by its default.
BackendOps WithDefaults(const BackendOps& ops);
// The defaults alone: the operations before any backend is chosen.
const BackendOps& DefaultBackend();
// Starts the backend and makes it the one in use; false (nothing changed) when it cannot start.
bool UseBackend(const BackendOps& ops);
// The operations of the backend in use.
const BackendOps& Ops();

// The default message box, which the headless backend also prints through.
int PrintMessageBox(HWND owner, const char* text, const char* caption, UINT style);

extern const BackendOps headlessBackend;
extern const BackendOps sdlBackend;

}  // namespace win32
