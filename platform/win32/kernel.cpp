// Kernel part of the stand-in: command line, embedded resources, tick counter and sleep, and the
// choice of backend.
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "platform/win32/backend.h"
#include "platform/win32/state.h"

namespace win32 {

State& S() {
    static State state;
    return state;
}

uintptr_t NewHandle() {
    uintptr_t id = S().nextHandle;
    S().nextHandle += 4;
    return id;
}

void EnsureBackend() {
    if (S().backendChosen) return;
    const char* forced = std::getenv("ZUMBALO_HEADLESS");
    bool headless = forced && *forced && std::strcmp(forced, "0") != 0;
    const char* x11 = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    bool display = (x11 && *x11) || (wayland && *wayland);
    if (!headless && display && UseBackend(sdlBackend)) return;
    UseBackend(headlessBackend);
}

}  // namespace win32

using namespace win32;

namespace {

std::string commandLine;
bool commandLineSet = false;

std::vector<Win32EmbeddedResource> resources;

// Resource handles are small numbers of their own, so a foreign pointer is never dereferenced.
const uintptr_t resourceBase = 0x52000;

const Win32EmbeddedResource* ResourceAt(const void* handle) {
    uintptr_t value = Id(handle);
    if (value < resourceBase || value >= resourceBase + resources.size()) return nullptr;
    return &resources[value - resourceBase];
}

bool SameTypeName(const char* a, const char* b) {
    for (; *a && *b; ++a, ++b) {
        if (std::toupper(static_cast<unsigned char>(*a)) != std::toupper(static_cast<unsigned char>(*b))) {
            return false;
        }
    }
    return *a == *b;
}

// Without Win32SetCommandLine the process's own arguments stand in, as Windows would show them.
void LoadProcessCommandLine() {
    std::vector<std::string> args;
    if (FILE* f = std::fopen("/proc/self/cmdline", "rb")) {
        std::string current;
        int c;
        while ((c = std::fgetc(f)) != EOF) {
            if (c == 0) {
                args.push_back(current);
                current.clear();
            } else {
                current.push_back(static_cast<char>(c));
            }
        }
        if (!current.empty()) args.push_back(current);
        std::fclose(f);
    }
    std::vector<const char*> argv;
    for (const std::string& a : args) argv.push_back(a.c_str());
    size_t length = Win32BuildCommandLine(static_cast<int>(argv.size()), argv.data(), nullptr, 0);
    std::vector<char> text(length + 1);
    Win32BuildCommandLine(static_cast<int>(argv.size()), argv.data(), text.data(), text.size());
    commandLine = text.data();
    commandLineSet = true;
}

}  // namespace

void Win32SetCommandLine(const char* line) {
    commandLine = line ? line : "";
    commandLineSet = true;
}

size_t Win32BuildCommandLine(int argc, const char* const* argv, char* buffer, size_t bufferSize) {
    std::string line;
    for (int i = 0; i < argc; ++i) {
        const char* arg = argv[i] ? argv[i] : "";
        if (i > 0) line.push_back(' ');
        bool quote = *arg == 0 || std::strpbrk(arg, " \t") != nullptr;
        if (!quote) {
            line += arg;
            continue;
        }
        // Inside quotes, backslashes count only before a quote: double those, escape the quote.
        line.push_back('"');
        size_t backslashes = 0;
        for (const char* p = arg; *p; ++p) {
            if (*p == '\\') {
                ++backslashes;
                continue;
            }
            if (*p == '"')
                line.append(backslashes * 2 + 1, '\\');
            else
                line.append(backslashes, '\\');
            backslashes = 0;
            line.push_back(*p);
        }
        line.append(backslashes * 2, '\\');
        line.push_back('"');
    }
    if (buffer && bufferSize > 0) {
        size_t n = line.size() < bufferSize - 1 ? line.size() : bufferSize - 1;
        std::memcpy(buffer, line.data(), n);
        buffer[n] = 0;
    }
    return line.size();
}

void Win32SetCommandLineFromArgs(int argc, const char* const* argv) {
    size_t length = Win32BuildCommandLine(argc, argv, nullptr, 0);
    std::vector<char> text(length + 1);
    Win32BuildCommandLine(argc, argv, text.data(), text.size());
    Win32SetCommandLine(text.data());
}

void Win32SetEmbeddedResources(const Win32EmbeddedResource* items, unsigned count) {
    resources.assign(items, items ? items + count : items);
}

void Win32UseHeadless(void) {
    UseBackend(headlessBackend);
    S().virtualTime = true;
}

const char* Win32BackendName(void) {
    EnsureBackend();
    return Ops().name;
}

LPSTR GetCommandLineA(void) {
    if (!commandLineSet) LoadProcessCommandLine();
    return commandLine.data();
}

HMODULE GetModuleHandleA(LPCSTR moduleName) {
    // Only the program's own module exists.
    if (moduleName) return nullptr;
    return Handle<HMODULE>(0x400000);
}

HRSRC FindResourceA(HMODULE module, LPCSTR name, LPCSTR type) {
    if (Failing("FindResourceA")) return nullptr;
    if (module && module != GetModuleHandleA(nullptr)) return nullptr;
    if (!name || !type || !IS_INTRESOURCE(name)) return nullptr;
    unsigned id = LOWORD(name);
    for (size_t i = 0; i < resources.size(); ++i) {
        const Win32EmbeddedResource& r = resources[i];
        if (r.id != id) continue;
        bool typeMatches = IS_INTRESOURCE(type) ? (!r.typeName && r.typeId == LOWORD(type))
                                                : (r.typeName && SameTypeName(r.typeName, type));
        if (typeMatches) return Handle<HRSRC>(resourceBase + i);
    }
    return nullptr;
}

HGLOBAL LoadResource(HMODULE module, HRSRC resource) {
    if (Failing("LoadResource")) return nullptr;
    if (module && module != GetModuleHandleA(nullptr)) return nullptr;
    if (!ResourceAt(resource)) return nullptr;
    return Handle<HGLOBAL>(Id(resource));
}

LPVOID LockResource(HGLOBAL data) {
    const Win32EmbeddedResource* r = ResourceAt(data);
    return r ? r->data : nullptr;
}

DWORD SizeofResource(HMODULE module, HRSRC resource) {
    if (module && module != GetModuleHandleA(nullptr)) return 0;
    const Win32EmbeddedResource* r = ResourceAt(resource);
    return r ? r->size : 0;
}

BOOL FreeResource(HGLOBAL) {
    // Obsolete on 32-bit Windows: nothing to release, and it reports FALSE.
    return FALSE;
}

// Embedded resources seen by the GDI part (LoadBitmapA, LoadIconA).
namespace win32 {
const Win32EmbeddedResource* FindEmbedded(unsigned typeId, unsigned id) {
    for (const Win32EmbeddedResource& r : resources) {
        if (!r.typeName && r.typeId == typeId && r.id == id) return &r;
    }
    return nullptr;
}
}  // namespace win32

DWORD GetTickCount(void) {
    State& s = S();
    if (s.virtualTime) return s.now;
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    uint64_t ms = static_cast<uint64_t>(t.tv_sec) * 1000u + static_cast<uint64_t>(t.tv_nsec) / 1000000u;
    return static_cast<DWORD>(ms);
}

void Sleep(DWORD milliseconds) {
    FlushCopies();
    State& s = S();
    if (s.virtualTime) {
        s.now += milliseconds;
        Ops().slept();
        return;
    }
    Ops().sleep(milliseconds);
}
