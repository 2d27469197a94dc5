// The one lock the sound layer needs. Some mingw toolchains ship without std::mutex, so the
// Windows build uses a critical section.
#pragma once

#ifdef _WIN32
#include <windows.h>

class SoundLock {
public:
    SoundLock() { InitializeCriticalSection(&section); }
    ~SoundLock() { DeleteCriticalSection(&section); }
    SoundLock(const SoundLock&) = delete;
    SoundLock& operator=(const SoundLock&) = delete;
    void lock() { EnterCriticalSection(&section); }
    void unlock() { LeaveCriticalSection(&section); }

private:
    CRITICAL_SECTION section;
};
#else
#include <mutex>
using SoundLock = std::mutex;
#endif

// Scoped holder that works with either kind.
class SoundGuard {
public:
    explicit SoundGuard(SoundLock& l) : held(l) { held.lock(); }
    ~SoundGuard() { held.unlock(); }
    SoundGuard(const SoundGuard&) = delete;
    SoundGuard& operator=(const SoundGuard&) = delete;

private:
    SoundLock& held;
};
