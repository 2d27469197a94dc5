// The program's entry: the in-memory tune archive, the embedded "BINARY" items, and rip mode.
#pragma once

#include <cstdint>

#include "archive/archive.h"
#include "platform/win32api.h"

extern MemoryArchive tuneArchive;
extern const char* const ripFailureText;  // "Unable to write "

unsigned char* ResourceData(int id);
uint32_t ResourceSize(int id);

// Builds tuneArchive over a writable copy of the archive item and descrambles that copy once.
void LoadTuneArchive();
// True when "-rip" occurs anywhere in the full command line, letter case as written.
bool CommandLineSelectsRip(const char* commandLine);

// False when the file could not be opened, written in full or closed.
bool WriteTuneFile(const char* name, const unsigned char* data, uint32_t size);
// Ends with "Enjoy :)" when every file was written; otherwise a warning names each file that
// was not, one line of ripFailureText and its name per file.
void RipAllTunes();

int WINAPI WinMain(HINSTANCE instance, HINSTANCE previousInstance, LPSTR commandTail, int showCommand);
