// CRC-32 (reflected polynomial 0xEDB88320), table driven. UpdateCrc takes sixteen bytes per step
// through fifteen tables derived from `crcTable` (byte k of a step is shifted through 15 - k
// more table lookups); the result is the same as one table lookup per byte.
#include <cstring>

#include "archive/reader.h"

namespace {
uint32_t crcSlices[16][256];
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
    for (int k = 1; k < 16; ++k) {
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
    auto word = [](const unsigned char* b) {
        return static_cast<uint32_t>(b[0]) | static_cast<uint32_t>(b[1]) << 8 | static_cast<uint32_t>(b[2]) << 16 |
               static_cast<uint32_t>(b[3]) << 24;
    };
    for (; length >= 16; length -= 16, p += 16) {
        uint32_t w0 = crc ^ word(p);
        uint32_t w1 = word(p + 4);
        uint32_t w2 = word(p + 8);
        uint32_t w3 = word(p + 12);
        crc = crcSlices[15][w0 & 0xFF] ^ crcSlices[14][(w0 >> 8) & 0xFF] ^ crcSlices[13][(w0 >> 16) & 0xFF] ^
              crcSlices[12][w0 >> 24] ^ crcSlices[11][w1 & 0xFF] ^ crcSlices[10][(w1 >> 8) & 0xFF] ^
              crcSlices[9][(w1 >> 16) & 0xFF] ^ crcSlices[8][w1 >> 24] ^ crcSlices[7][w2 & 0xFF] ^
              crcSlices[6][(w2 >> 8) & 0xFF] ^ crcSlices[5][(w2 >> 16) & 0xFF] ^ crcSlices[4][w2 >> 24] ^
              crcSlices[3][w3 & 0xFF] ^ crcSlices[2][(w3 >> 8) & 0xFF] ^ crcSlices[1][(w3 >> 16) & 0xFF] ^
              crcSlices[0][w3 >> 24];
    }
    for (; length > 0; --length, ++p) crc = table[(crc ^ *p) & 0xFF] ^ (crc >> 8);
    return crc;
}
