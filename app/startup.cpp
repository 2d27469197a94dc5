#include "app/startup.h"

#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "app/tunes.h"
#include "app/windowed.h"
#include "resources/ids.h"
#include "resources/tune_key.h"

namespace {

// Resource memory is read-only on Windows, so the archive is descrambled in a copy of its own.
std::vector<unsigned char> tuneArchiveBytes;

HRSRC FindBinary(int id) { return FindResourceA(nullptr, MAKEINTRESOURCEA(id), "BINARY"); }

}  // namespace

MemoryArchive tuneArchive = {nullptr, 0, 0};
extern const char* const ripFailureText = "Unable to write ";

unsigned char* ResourceData(int id) {
    HRSRC found = FindBinary(id);
    return (unsigned char*)LockResource(LoadResource(nullptr, found));
}

uint32_t ResourceSize(int id) {
    HRSRC found = FindBinary(id);
    LoadResource(nullptr, found);
    return SizeofResource(nullptr, found);
}

void LoadTuneArchive() {
    const unsigned char* bytes = ResourceData(tuneArchiveId);
    uint32_t size = ResourceSize(tuneArchiveId);
    tuneArchiveBytes.clear();
    if (bytes && size > 0) {
        // Without memory for the copy the program runs on as if it had no archive: every
        // extraction then fails quietly, as with a damaged one.
        try {
            tuneArchiveBytes.assign(bytes, bytes + size);
        } catch (const std::bad_alloc&) {
            tuneArchiveBytes.clear();
        }
    }
    size = static_cast<uint32_t>(tuneArchiveBytes.size());
    tuneArchive.data = tuneArchiveBytes.data();
    tuneArchive.size = size;
    tuneArchive.offset = 0;
    for (uint32_t i = 0; i < tuneArchive.size; ++i) {
        tuneArchive.data[i] ^= tuneArchiveKey;
    }
}

bool CommandLineSelectsRip(const char* commandLine) {
    return commandLine && std::strstr(commandLine, "-rip") != nullptr;
}

bool WriteTuneFile(const char* name, const unsigned char* data, uint32_t size) {
    std::FILE* file = std::fopen(name, "wb");
    if (!file) {
        return false;
    }
    bool written = !data || size == 0 || std::fwrite(data, 1, size, file) == size;
    // A full disk often shows only here, when the last buffered bytes go out.
    bool closed = std::fclose(file) == 0;
    return written && closed;
}

void RipAllTunes() {
    std::string unwritten;
    for (int i = 0; i < tuneCount; ++i) {
        unsigned char* data = nullptr;
        uint32_t size = 0;
        ExtractEntry(data, size, tuneTable[i].fileName, tuneArchive);
        if (!WriteTuneFile(tuneTable[i].fileName, data, size)) {
            unwritten += unwritten.empty() ? "" : "\n";
            unwritten += ripFailureText;
            unwritten += tuneTable[i].fileName;
        }
        delete[] data;
    }
    if (unwritten.empty()) {
        MessageBoxA(nullptr, "Enjoy :)", "-- TUNES EXTRACTED --", MB_OK);
    } else {
        MessageBoxA(nullptr, unwritten.c_str(), "Oh my...", MB_ICONWARNING);
    }
}

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
    LoadTuneArchive();
    if (CommandLineSelectsRip(GetCommandLineA())) {
        RipAllTunes();
        return 1;
    }
    return RunWindowedMode();
}
