// CRC-32 (reflected polynomial 0xEDB88320), table driven.
#include "archive/reader.h"

void BuildCrcTable() {
    for (uint32_t i = 0; i < 256; ++i) {
        uint32_t value = i;
        for (int bit = 0; bit < 8; ++bit) {
            value = (value & 1) ? (value >> 1) ^ 0xEDB88320u : value >> 1;
        }
        extractionState.crcTable[i] = value;
    }
}

uint32_t UpdateCrc(uint32_t crc, const unsigned char* bytes, uint32_t length) {
    const uint32_t* table = extractionState.crcTable;
    for (uint32_t i = 0; i < length; ++i) {
        crc = table[(crc ^ bytes[i]) & 0xFF] ^ (crc >> 8);
    }
    return crc;
}
