// An archive read whole from its file, descrambled when asked, with its blocks indexed, and the
// extraction of its entries through the program's reader.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "tools/rar20/archive_index.h"
#include "tools/rar20/status.h"

struct LoadedArchive {
    std::string path;
    std::vector<unsigned char> bytes;
    ArchiveIndex index;
};

// XORs every byte with `key` when that is 0..255 (scrambling and descrambling are the same).
void Scramble(std::vector<unsigned char>& bytes, int key);

// Reads the archive at `path`, XORs it with `key` when that is 0..255, and indexes it. Fails for an
// unreadable file and for one that is no archive (saying what it starts with).
bool LoadArchive(const std::string& path, int key, LoadedArchive& archive, Failure& failure);

// The complaint about an archive that ends early or is damaged.
std::string ArchiveProblem(const LoadedArchive& archive);

struct Extracted {
    std::unique_ptr<unsigned char[]> data;
    uint32_t size = 0;
};

// Extracts `entry` of the index. An entry the reader cannot reach, because an earlier one has a
// name it takes as the same, fails instead of giving the other entry's bytes.
bool ExtractIndexed(LoadedArchive& archive, size_t entry, Extracted& out, Failure& failure);
