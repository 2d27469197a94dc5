// Public interface of the archive reader: one named file out of a RAR 2.0 archive held in memory.
#pragma once

#include <cstdint>

// The descrambled archive bytes. `data` is not const because the program descrambles these bytes
// in place before any extraction; the reader itself never writes through it. `offset` is the read
// position: set to 0 at the start of every extraction and left wherever the walk stopped.
struct MemoryArchive {
    unsigned char* data;
    uint32_t size;
    uint32_t offset;
};

// Extracts the entry called `entryName` (zero-terminated, at most 259 characters; letter case and
// the choice of '\\', '/' or '_' do not matter) and verifies its CRC-32.
// Success: returns 1, `outData` receives a buffer allocated with new[] (non-null even for an empty
// entry) that the caller releases with delete[], `outSize` the number of bytes written into it.
// Failure: returns 0, `outData` is null, `outSize` is 0 and nothing stays allocated.
// Not re-entrant: one extraction at a time.
int ExtractEntry(unsigned char*& outData, uint32_t& outSize, const char* entryName, MemoryArchive& archive);
