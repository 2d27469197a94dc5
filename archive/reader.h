// Internals of the archive walk, shared with the unpacker and the tests.
#pragma once

#include <cstdint>

#include "archive/archive.h"
#include "archive/crc.h"
#include "archive/format.h"
#include "archive/header.h"
#include "unpack/unpack.h"

// The work area of each name in the comparison.
constexpr uint32_t kCompareCopySize = 512;

// The reader's one module-level record of the extraction under way. The references of the
// record (`archive`, `outputCount`) are pointers here so that every call can point them anew.
struct ExtractionState {
    MemoryArchive* archive;
    char wantedName[kMaxNameLength + 1];
    char entryName[kMaxNameLength + 1];
    FileHeader fileHeader;
    MainHeader mainHeader;
    uint32_t nextBlock;
    unsigned char* unpackWindow;
    bool outputWanted;
    unsigned char* outputBuffer;
    uint32_t* outputCount;
    // What Unpack is handed for a compressed entry: ReadPacked as its input, the output buffer
    // (while outputWanted), bytesLeft, the entry's solid flag and unpackWindow.
    UnpackIo unpackIo;
    uint32_t packedLeft;
    // Without an outputBuffer, a wanted entry's bytes go to `writeOutput` in pieces (the one-pass
    // walk), and `outputCrc` is the CRC-32 register over them.
    void (*writeOutput)(void* sink, const unsigned char* data, uint32_t count);
    void* outputSink;
    uint32_t outputCrc;
    // Whether the window of this extraction has been cleared (by the unpacker's reset or here).
    bool windowCleared;
    // Why the walk failed; kept after the call for LastExtractError.
    ExtractError error;
};

extern ExtractionState extractionState;

enum class HeaderSearch { HeaderFound, SubBlock, NoHeader };

uint32_t ReadArchiveBytes(MemoryArchive& archive, unsigned char* destination, uint32_t length);
int ReadPacked(unsigned char* destination, uint32_t count);
int CheckMarker();
HeaderSearch FindFileHeader();
int CompareEntryNames(const char* wantedName, const char* storedName);
void CopyStoredEntry();
int WalkArchive();

// The pieces of the walk that the one-pass walk (archive/walk.h) shares.
// Sets up the record and the unpacker for a new walk over `archive`.
void StartExtraction(MemoryArchive& archive);
// Releases what the walk allocated and leaves the record empty.
void EndExtraction();
// Reads the marker and the main header, allocates the window and moves to the first block.
int OpenArchive();
// Whether the current entry's UNP_SIZE could be written at all from its packed bytes.
bool OutputSizePossible();
// Checks the current entry's version and copies or unpacks it; fails when its version is not
// supported or its packed stream ends before its end (which spoils the solid state after it).
int DecodeEntry();
// Checks the CRC-32 of the output of a wanted entry that DecodeEntry has processed.
int CheckOutput();
// Records why the walk fails; returns 0, the failure result.
int FailWith(ExtractError error);
