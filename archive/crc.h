// The archive's CRC-32 (the standard one, reflected polynomial 0xEDB88320): one implementation
// for the reader and the packer.
#pragma once

#include <cstddef>
#include <cstdint>

// The one-byte-step table: entry i is the register after byte i from a register of 0.
extern const uint32_t* const crcTable;

// Fills crcTable; the wider tables UpdateCrc steps with are fixed data.
void BuildCrcTable();
// The register after `length` bytes, without inversion: ~UpdateCrc(0xFFFFFFFF, ...) is the
// standard CRC-32. Needs the tables built.
uint32_t UpdateCrc(uint32_t crc, const unsigned char* bytes, uint32_t length);
// The standard CRC-32 of a byte range; builds the tables on first use.
uint32_t Crc32(const unsigned char* bytes, size_t length);
