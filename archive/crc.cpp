// CRC-32 (reflected polynomial 0xEDB88320), table driven. UpdateCrc takes eight bytes per step
// through seven tables derived from `crcTable` (byte k of a step is shifted through 7 - k more
// table lookups); the result is the same as one table lookup per byte.
#include <cstring>

#include "archive/reader.h"

namespace {
uint32_t crcSlices[8][256];
}

void BuildCrcTable() {
    for (uint32_t i = 0; i < 256; ++i) {
        uint32_t value = i;
        for (int bit = 0; bit < 8; ++bit) {
            value = (value & 1) ? (value >> 1) ^ 0xEDB88320u : value >> 1;
        }
        extractionState.crcTable[i] = value;
    }
    std::memcpy(crcSlices[0], extractionState.crcTable, sizeof crcSlices[0]);
    for (int k = 1; k < 8; ++k) {
        for (uint32_t i = 0; i < 256; ++i) {
            uint32_t previous = crcSlices[k - 1][i];
            crcSlices[k][i] = (previous >> 8) ^ crcSlices[0][previous & 0xFF];
        }
    }
}

uint32_t UpdateCrc(uint32_t crc, const unsigned char* bytes, uint32_t length) {
    const uint32_t* table = extractionState.crcTable;
    if (std::memcmp(crcSlices[0], table, sizeof crcSlices[0]) != 0) {
        // The slices were not built from this table: one byte at a time.
        for (uint32_t i = 0; i < length; ++i) crc = table[(crc ^ bytes[i]) & 0xFF] ^ (crc >> 8);
        return crc;
    }
    const unsigned char* p = bytes;
    for (; length >= 8; length -= 8, p += 8) {
        uint32_t low = crc ^ (static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
                              static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24);
        uint32_t high = static_cast<uint32_t>(p[4]) | static_cast<uint32_t>(p[5]) << 8 |
                        static_cast<uint32_t>(p[6]) << 16 | static_cast<uint32_t>(p[7]) << 24;
        crc = crcSlices[7][low & 0xFF] ^ crcSlices[6][(low >> 8) & 0xFF] ^ crcSlices[5][(low >> 16) & 0xFF] ^
              crcSlices[4][low >> 24] ^ crcSlices[3][high & 0xFF] ^ crcSlices[2][(high >> 8) & 0xFF] ^
              crcSlices[1][(high >> 16) & 0xFF] ^ crcSlices[0][high >> 24];
    }
    for (; length > 0; --length, ++p) crc = table[(crc ^ *p) & 0xFF] ^ (crc >> 8);
    return crc;
}
