// Internals of the archive walk, shared with the unpacker and the tests.
#pragma once

#include <cstdint>

#include "archive/archive.h"
#include "unpack/unpack.h"

constexpr uint32_t kMaxNameLength = 259;
constexpr uint32_t kCompareCopySize = 512;
constexpr uint32_t kFileHeaderFixedSize = 32;
constexpr uint32_t kMainHeaderSize = 13;

constexpr uint8_t kFileHeaderType = 0x74;
constexpr uint8_t kSubBlockType = 0x77;
constexpr uint16_t kMainFlagSolid = 0x0008;
constexpr uint16_t kFileFlagEncrypted = 0x0004;
constexpr uint16_t kFileFlagSolid = 0x0010;
constexpr uint16_t kFlagAddSize = 0x8000;
constexpr uint8_t kMethodStored = 0x30;
constexpr uint8_t kMethodBest = 0x35;
constexpr uint8_t kMinUnpackVersion = 13;
constexpr uint8_t kMaxUnpackVersion = 20;

struct FileHeader {
    uint16_t headCrc;
    uint8_t headType;
    uint16_t headFlags;
    uint16_t headSize;
    uint32_t packSize;
    uint32_t unpSize;
    uint8_t hostOs;
    uint32_t fileCrc;
    uint32_t ftime;
    uint8_t unpVer;
    uint8_t method;
    uint16_t nameSize;
    uint32_t attr;
};

struct MainHeader {
    uint16_t headCrc;
    uint8_t headType;
    uint16_t headFlags;
    uint16_t headSize;
    uint16_t reserved1;
    uint32_t reserved2;
};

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
    uint32_t crcTable[256];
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
// Records why the walk fails; returns 0, the failure result.
int FailWith(ExtractError error);

void BuildCrcTable();
uint32_t UpdateCrc(uint32_t crc, const unsigned char* bytes, uint32_t length);
