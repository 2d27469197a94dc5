#include "app/startup.h"

#include <cstdio>
#include <cstring>
#include <new>
#include <vector>

#include "app/tunes.h"
#include "app/windowed.h"
#include "resources/tune_key.h"

namespace {

const int tuneArchiveId = 107;

// Resource memory is read-only on Windows, so the archive is descrambled in a copy of its own.
std::vector<unsigned char> tuneArchiveBytes;

HRSRC FindBinary(int id)
{
    return FindResourceA(nullptr, MAKEINTRESOURCEA(id), "BINARY");
}

}  // namespace

MemoryArchive tuneArchive = {nullptr, 0, 0};

unsigned char* ResourceData(int id)
{
    HRSRC found = FindBinary(id);
    return (unsigned char*)LockResource(LoadResource(nullptr, found));
}

uint32_t ResourceSize(int id)
{
    HRSRC found = FindBinary(id);
    LoadResource(nullptr, found);
    return SizeofResource(nullptr, found);
}

void LoadTuneArchive()
{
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

bool CommandLineSelectsRip(const char* commandLine)
{
    return commandLine && std::strstr(commandLine, "-rip") != nullptr;
}

void WriteTuneFile(const char* name, const unsigned char* data, uint32_t size)
{
    std::FILE* file = std::fopen(name, "wb");
    if (!file) {
        return;
    }
    if (data && size > 0) {
        std::fwrite(data, 1, size, file);
    }
    std::fclose(file);
}

void RipAllTunes()
{
    for (int i = 0; i < tuneCount; ++i) {
        unsigned char* data = nullptr;
        uint32_t size = 0;
        ExtractEntry(data, size, tuneTable[i].fileName, tuneArchive);
        WriteTuneFile(tuneTable[i].fileName, data, size);
        delete[] data;
    }
    MessageBoxA(nullptr, "Enjoy :)", "-- TUNES EXTRACTED --", MB_OK);
}

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int)
{
    LoadTuneArchive();
    if (CommandLineSelectsRip(GetCommandLineA())) {
        RipAllTunes();
        return 1;
    }
    return RunWindowedMode();
}
