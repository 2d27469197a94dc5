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

// Packs `inputs` into `archive` and stamps entry i with stamps[i]; false with `error`.
bool PackStamped(const std::vector<PackInput>& inputs, const std::vector<EntryStamp>& stamps,
                 const PackOptions& options, std::vector<unsigned char>& archive, std::string& error);

// Packs one input as a non-solid archive and gives the bytes of its main part (marker and main
// header) and of its one file block.
bool PackOneBlock(const PackInput& input, const EntryStamp& stamp, const PackOptions& options,
                  std::vector<unsigned char>& head, std::vector<unsigned char>& block, std::string& error);
