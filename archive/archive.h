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

// Why the last ExtractEntry call failed; None after a call that succeeded. Where a CRC-32
// mismatch has a likelier cause in the entry's header (encrypted, method unknown, data cut
// short), that cause is given instead.
enum class ExtractError {
    None,
    NoName,              // the entry name was null
    NotArchive,          // fewer than 7 bytes, or neither marker
    DamagedHeader,       // main header, block header or name cut short, or a block size that goes nowhere
    NoSuchEntry,         // the walk reached the end without finding the name
    SubBlock,            // a sub-block comes before the entry
    UnsupportedVersion,  // UNP_VER outside 13..20
    TooLarge,            // UNP_SIZE beyond what the packed bytes could ever give
    OutOfMemory,         // the window or the output buffer could not be allocated
    StreamEnded,         // the packed data end before the entry is complete
    Encrypted,           // an encrypted entry (not decrypted) whose CRC-32 does not match
    UnsupportedMethod,   // METHOD is no RAR 2.0 method, and the CRC-32 does not match
    CrcMismatch,         // the CRC-32 of the extracted bytes differs from FILE_CRC
};

ExtractError LastExtractError();
// A short lower-case text for the reason, never null.
const char* ExtractErrorText(ExtractError error);
