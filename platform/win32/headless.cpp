// The headless backend and its test driver: a scripted user (pointer, keys, activation), a virtual
// clock with a timeline, recorded message boxes and injected failures.
#include "platform/win32/headless.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <deque>
#include <set>

#include "platform/win32/backend.h"
#include "platform/win32/state.h"

namespace win32 {

namespace {

enum class PointerKind { Press, Move, Release };

struct PointerEvent {
    PointerKind kind;
    POINT at;
};

// Where the last scripted press is on its way through the queue.
enum class PressState { None, Queued, Removed, Dispatching };

struct TimelineAction {
    DWORD at;
    uint64_t order;
    std::function<void()> action;
};

struct Driver {
    std::deque<PointerEvent> pending;
    PressState press = PressState::None;
    std::vector<TimelineAction> timeline;
    uint64_t nextOrder = 0;
    std::function<void(DWORD)> sleepHook;
    std::vector<HeadlessMessageBox> boxes;
    std::function<int(const HeadlessMessageBox&)> answer;
    std::set<std::string> failing;
};

Driver& D() {
    static Driver driver;
    return driver;
}

bool Blocked() { return D().press != PressState::None; }

LPARAM ClientPoint(const Window& window, POINT at) { return MAKELPARAM(at.x - window.x, at.y - window.y); }

void ApplyPress(POINT at) {
    State& s = S();
    s.pointer = at;
    s.buttonDown = true;
    s.pressPoint = at;
    uintptr_t target = WindowAt(at.x, at.y);
    if (!target) return;
    if (s.activeWindow != target) SetActive(target, WA_CLICKACTIVE);
    Window* window = FindWindowId(target);
    if (!window) return;
    PostInput(Handle<HWND>(target), WM_LBUTTONDOWN, MK_LBUTTON, ClientPoint(*window, at), true);
    D().press = PressState::Queued;
}

void ApplyMove(POINT at) {
    State& s = S();
    s.pointer = at;
    uintptr_t target = WindowAt(at.x, at.y);
    if (!target) return;
    HWND handle = Handle<HWND>(target);
    SendMessageA(handle, WM_SETCURSOR, reinterpret_cast<WPARAM>(handle), MAKELPARAM(HTCLIENT, WM_MOUSEMOVE));
    Window* window = FindWindowId(target);
    if (!window) return;
    LPARAM where = ClientPoint(*window, at);
    WPARAM buttons = s.buttonDown ? MK_LBUTTON : 0;
    // Moves coalesce: a newer position replaces one that is still waiting at the end of the queue.
    if (!s.queue.empty() && s.queue.back().msg.hwnd == handle && s.queue.back().msg.message == WM_MOUSEMOVE) {
        s.queue.back().msg.lParam = where;
        s.queue.back().msg.wParam = buttons;
        s.queue.back().msg.pt = at;
        return;
    }
    PostInput(handle, WM_MOUSEMOVE, buttons, where);
}

void ApplyRelease(POINT at) {
    State& s = S();
    s.pointer = at;
    s.buttonDown = false;
    uintptr_t target = WindowAt(at.x, at.y);
    Window* window = FindWindowId(target);
    if (!window) return;
    PostInput(Handle<HWND>(target), WM_LBUTTONUP, 0, ClientPoint(*window, at));
}

void Script(PointerKind kind, int x, int y) {
    D().pending.push_back({kind, {x, y}});
    ApplyPointerScript();
}

}  // namespace

bool Failing(const char* function) { return D().failing.count(function) != 0; }

void ApplyPointerScript() {
    Driver& d = D();
    // A press that left the queue without being dispatched (its window went away) holds nothing.
    if (d.press == PressState::Queued) {
        bool queued =
            std::any_of(S().queue.begin(), S().queue.end(), [](const QueuedMessage& q) { return q.scriptedPress; });
        if (!queued) d.press = PressState::None;
    }
    while (!Blocked() && !d.pending.empty()) {
        PointerEvent event = d.pending.front();
        d.pending.pop_front();
        switch (event.kind) {
            case PointerKind::Press: ApplyPress(event.at); break;
            case PointerKind::Move: ApplyMove(event.at); break;
            case PointerKind::Release: ApplyRelease(event.at); break;
        }
    }
}

namespace {

// Runs the timeline actions that are due; HeadlessSlept also calls the sleep hook.
void HeadlessRunDue();
// Moves the clock on to the next timeline action and runs it; false when there is none.
bool HeadlessAdvanceToNextAction();

// The scripted press's way through the queue: taken out by PeekMessageA, then dispatched. Pointer
// events behind it are released once its dispatch is over (or once it is dropped undispatched).
void HeadlessBeforePeek() {
    if (D().press == PressState::Removed) D().press = PressState::None;  // taken but never dispatched
    ApplyPointerScript();
}

void HeadlessPressRemoved() { D().press = PressState::Removed; }

bool HeadlessPressDispatching() {
    if (D().press != PressState::Removed) return false;
    D().press = PressState::Dispatching;
    return true;
}

void HeadlessPressDispatched() {
    D().press = PressState::None;
    ApplyPointerScript();
}

bool HeadlessMoveStep(uintptr_t window, POINT* pointer, bool* released) {
    Driver& d = D();
    State& s = S();
    for (;;) {
        if (!FindWindowId(window)) return false;
        if (!d.pending.empty()) {
            PointerEvent event = d.pending.front();
            if (event.kind == PointerKind::Press) {
                // A new press cannot come while the button is held: the move ends here.
                *pointer = s.pointer;
                *released = true;
                return true;
            }
            d.pending.pop_front();
            s.pointer = event.at;
            *pointer = event.at;
            *released = event.kind == PointerKind::Release;
            if (*released) s.buttonDown = false;
            return true;
        }
        HeadlessRunDue();
        if (!d.pending.empty()) continue;
        if (!HeadlessAdvanceToNextAction()) return false;
    }
}

void HeadlessRunDue() {
    Driver& d = D();
    // Actions may add actions; take one due action at a time, earliest first.
    for (;;) {
        auto due = d.timeline.end();
        for (auto it = d.timeline.begin(); it != d.timeline.end(); ++it) {
            if (it->at > S().now) continue;
            if (due == d.timeline.end() || it->at < due->at || (it->at == due->at && it->order < due->order)) due = it;
        }
        if (due == d.timeline.end()) return;
        std::function<void()> action = std::move(due->action);
        d.timeline.erase(due);
        if (action) action();
    }
}

void HeadlessSlept() {
    HeadlessRunDue();
    if (D().sleepHook) D().sleepHook(S().now);
}

bool HeadlessAdvanceToNextAction() {
    Driver& d = D();
    if (d.timeline.empty()) return false;
    DWORD next = d.timeline.front().at;
    for (const TimelineAction& a : d.timeline) next = std::min(next, a.at);
    if (next > S().now) S().now = next;
    HeadlessRunDue();
    return true;
}

int HeadlessAnswerMessageBox(HWND owner, const char* text, const char* caption, UINT style) {
    D().boxes.push_back({owner, text, caption, style, GetTickCount()});
    PrintMessageBox(owner, text, caption, style);
    return D().answer ? D().answer(D().boxes.back()) : IDOK;
}

bool HeadlessWaitForMessage() {
    // Without the driver's clock (the program run headless) real time passes, as on a display.
    if (!S().virtualTime) {
        Sleep(5);
        return true;
    }
    return HeadlessAdvanceToNextAction();
}

}  // namespace

extern const BackendOps headlessBackend = {
    .name = "headless",
    .beforePeek = HeadlessBeforePeek,
    .pressRemoved = HeadlessPressRemoved,
    .pressDispatching = HeadlessPressDispatching,
    .pressDispatched = HeadlessPressDispatched,
    .waitForMessage = HeadlessWaitForMessage,
    .slept = HeadlessSlept,
    .messageBox = HeadlessAnswerMessageBox,
    .moveStep = HeadlessMoveStep,
};

}  // namespace win32

using namespace win32;

void HeadlessReset() {
    State& s = S();
    uintptr_t nextHandle = s.nextHandle;  // never reuse a handle, even across resets
    s = State();
    s.nextHandle = nextHandle;
    UseBackend(headlessBackend);
    s.virtualTime = true;
    D() = Driver();
}

void HeadlessSetScreenSize(int width, int height) {
    S().screenWidth = width;
    S().screenHeight = height;
}

void HeadlessSetCommandLine(const char* line) { Win32SetCommandLine(line); }

DWORD HeadlessTime() { return S().now; }
void HeadlessSetTime(DWORD milliseconds) { S().now = milliseconds; }
void HeadlessOnSleep(std::function<void(DWORD now)> hook) { D().sleepHook = std::move(hook); }

void HeadlessAt(DWORD at, std::function<void()> action) {
    D().timeline.push_back({at, D().nextOrder++, std::move(action)});
}

size_t HeadlessPendingActions() { return D().timeline.size(); }

void HeadlessPointerPress(int x, int y) { Script(PointerKind::Press, x, y); }
void HeadlessPointerMove(int x, int y) { Script(PointerKind::Move, x, y); }
void HeadlessPointerRelease(int x, int y) { Script(PointerKind::Release, x, y); }

void HeadlessDrag(POINT from, const std::vector<POINT>& path) {
    HeadlessPointerPress(from.x, from.y);
    for (const POINT& p : path) HeadlessPointerMove(p.x, p.y);
    POINT end = path.empty() ? from : path.back();
    HeadlessPointerRelease(end.x, end.y);
}

void HeadlessClick(int x, int y) {
    HeadlessPointerPress(x, y);
    HeadlessPointerRelease(x, y);
}

POINT HeadlessPointerPosition() { return S().pointer; }
bool HeadlessPointerButtonDown() { return S().buttonDown; }
size_t HeadlessPendingPointerEvents() { return D().pending.size(); }
int HeadlessMoveLoopCount() { return S().moveLoops; }

void HeadlessKeyDown(UINT virtualKey) {
    if (!S().activeWindow) return;
    PostInput(Handle<HWND>(S().activeWindow), WM_KEYDOWN, virtualKey, 1);
}

void HeadlessKeyUp(UINT virtualKey) {
    if (!S().activeWindow) return;
    PostInput(Handle<HWND>(S().activeWindow), WM_KEYUP, virtualKey, static_cast<LPARAM>(0xC0000001u));
}

void HeadlessKeyPress(UINT virtualKey) {
    HeadlessKeyDown(virtualKey);
    HeadlessKeyUp(virtualKey);
}

void HeadlessActivate(HWND window) {
    if (window && !FindWindow(window)) return;
    SetActive(Id(window), WA_ACTIVE);
}

void HeadlessClose(HWND window) {
    if (!FindWindow(window)) return;
    PostInput(window, WM_CLOSE, 0, 0);
}

int HeadlessDispatchAll() {
    int count = 0;
    MSG message;
    // Bounded, so a window that never validates its paints cannot hang a test.
    while (count < 100000 && PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&message);
        DispatchMessageA(&message);
        ++count;
    }
    return count;
}

const std::vector<HeadlessMessageBox>& HeadlessMessageBoxes() { return D().boxes; }

void HeadlessOnMessageBox(std::function<int(const HeadlessMessageBox&)> answer) { D().answer = std::move(answer); }

void HeadlessFail(const char* function, bool fail) {
    if (!function) return;
    if (fail) {
        D().failing.insert(function);
    } else {
        D().failing.erase(function);
    }
}
