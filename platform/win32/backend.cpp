#include "platform/win32/backend.h"

#include <SDL.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <string>
#include <type_traits>

#include "platform/win32/state.h"

namespace win32 {

namespace {

bool KeepDefaultSignals() {
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    return true;
}

void NothingFor(Window&) {}
void NothingPresented(Window&, const RECT&) {}
void Nothing() {}
bool NoPress() { return false; }

bool WaitRealTime() {
    Sleep(5);
    return true;
}

void SleepRealTime(DWORD milliseconds) {
    timespec t;
    t.tv_sec = milliseconds / 1000;
    t.tv_nsec = static_cast<long>(milliseconds % 1000) * 1000000L;
    // An interrupted nanosleep leaves the remaining time in `t`, so the loop sleeps only for the
    // rest. 1500 ms starts as 1 s and 500000000 ns.
    while (nanosleep(&t, &t) != 0) {}
}

void StateScreenSize(int* width, int* height) {
    *width = S().screenWidth;
    *height = S().screenHeight;
}

POINT StatePointer() { return S().pointer; }
void NoCursor(int) {}
bool NoMoveStep(uintptr_t, POINT*, bool*) { return false; }

// type_identity_t keeps the fallback out of type deduction, so a plain function or string literal
// converts to the operation's pointer type.
template <typename F>
void Fill(F& operation, std::type_identity_t<F> fallback) {
    if (!operation) operation = fallback;
}

}  // namespace

int PrintMessageBox(HWND, const char* text, const char* caption, UINT) {
    std::string line = text;
    std::replace(line.begin(), line.end(), '\n', ' ');
    std::fprintf(stderr, "%s: %s\n", caption, line.c_str());
    std::fflush(stderr);
    return IDOK;
}

BackendOps WithDefaults(const BackendOps& given) {
    BackendOps ops = given;
    Fill(ops.name, "none");
    Fill(ops.start, KeepDefaultSignals);
    for (auto member :
         {&BackendOps::windowCreated, &BackendOps::windowDestroyed, &BackendOps::windowShown, &BackendOps::windowHidden,
          &BackendOps::windowMoved, &BackendOps::windowShape, &BackendOps::windowTitle}) {
        Fill(ops.*member, NothingFor);
    }
    for (auto member : {&BackendOps::beforePeek, &BackendOps::pressRemoved, &BackendOps::pressDispatched,
                        &BackendOps::slept, &BackendOps::moveLoopDone}) {
        Fill(ops.*member, Nothing);
    }
    Fill(ops.present, NothingPresented);
    Fill(ops.pressDispatching, NoPress);
    Fill(ops.waitForMessage, WaitRealTime);
    Fill(ops.sleep, SleepRealTime);
    Fill(ops.screenSize, StateScreenSize);
    Fill(ops.pointer, StatePointer);
    Fill(ops.setCursor, NoCursor);
    Fill(ops.messageBox, PrintMessageBox);
    Fill(ops.moveStep, NoMoveStep);
    return ops;
}

const BackendOps& DefaultBackend() {
    static const BackendOps defaults = WithDefaults(BackendOps{});
    return defaults;
}

bool UseBackend(const BackendOps& given) {
    BackendOps ops = WithDefaults(given);
    // Start runs before the state is touched, so a failure leaves the previous backend in use.
    if (!ops.start()) return false;
    S().backend = ops;
    S().backendChosen = true;
    return true;
}

const BackendOps& Ops() { return S().backend; }

}  // namespace win32
