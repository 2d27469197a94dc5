// The blocks of an archive, read the way the program's reader walks them, for listing,
// choosing entries and rewriting an archive.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "archive/format.h"
#include "archive/header.h"

// All three dictionary bits of a file header set: the entry is a folder.
constexpr uint16_t kFolderFlags = 0x00E0;

// A file header's fields as the reader reads them, with the whole name and where it stands.
struct EntryHeader : FileHeader {
    std::string name;         // up to a zero byte, as the reader compares it
    uint32_t blockStart = 0;  // archive offset of the file header
    bool IsFolder() const { return (headFlags & kFolderFlags) == kFolderFlags; }
};

struct Block {
    uint8_t type = 0;
    uint32_t start = 0;
    uint64_t end = 0;  // start + HEAD_SIZE (+ ADD_SIZE)
    int entry = -1;    // index into ArchiveIndex::entries for a file header
};

struct ArchiveIndex {
    bool solid = false;
    uint32_t bodyStart = 0;            // the first block after the main header
    std::vector<EntryHeader> entries;  // the last one's data may be cut short
    std::vector<Block> blocks;         // complete blocks, in order
    // Empty for an archive that is whole; else how it ends early or is damaged ("ends early: ...").
    std::string problem;
};

// Where an archive's bytes are read from for indexing: only its block headers are asked for.
class ArchiveBytes {
public:
    virtual ~ArchiveBytes() = default;
    virtual uint32_t Size() const = 0;
    // `size` bytes at `offset`, both within Size(); valid until the next call.
    virtual const unsigned char* Get(uint32_t offset, uint32_t size) = 0;
};

// False when the bytes do not begin with a marker and a main header.
bool IndexArchive(ArchiveBytes& bytes, ArchiveIndex& index);
bool IndexArchive(const unsigned char* data, uint32_t size, ArchiveIndex& index);

// For bytes that are not an archive: what they start with, and the --key to try when they look
// like an archive XORed with one byte.
std::string DescribeStart(const unsigned char* data, size_t size);
