// Writing archives with the packer, with each entry's own time and attributes in its header.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "packer/packer.h"

// What goes into a file header beside the packer's own fields.
struct EntryStamp {
    bool folder = false;      // a folder entry (the packer writes it as an empty file)
    bool keepPacker = false;  // leave the packer's fixed time and attributes
    uint8_t host = 0;
    uint32_t dosTime = 0;
    uint32_t attributes = 0;
};

// Packs `files` into `archive` and stamps entry i with stamps[i]; false with `error`.
bool PackStamped(const std::vector<PackFile>& files, const std::vector<EntryStamp>& stamps,
                 const PackOptions& options, std::vector<unsigned char>& archive, std::string& error);

// Packs one file as a non-solid archive and gives the bytes of its main part (marker and main
// header) and of its one file block.
bool PackOneBlock(PackFile&& file, const EntryStamp& stamp, const PackOptions& options,
                  std::vector<unsigned char>& head, std::vector<unsigned char>& block, std::string& error);
