// The fixed fields of the archive's main and file headers, read from their little-endian bytes
// one way for the reader and the tools that list and rewrite archives.
#pragma once

#include <cstdint>

struct FileHeader {
    uint16_t headCrc;
    uint8_t headType;
    uint16_t headFlags;
    uint16_t headSize;
    uint32_t packSize;
    uint32_t unpSize;
    uint8_t hostOs;
    uint32_t fileCrc;
    uint32_t ftime;
    uint8_t unpVer;
    uint8_t method;
    uint16_t nameSize;
    uint32_t attr;
};

struct MainHeader {
    uint16_t headCrc;
    uint8_t headType;
    uint16_t headFlags;
    uint16_t headSize;
    uint16_t reserved1;
    uint32_t reserved2;
};

uint16_t Get16(const unsigned char* p);
uint32_t Get32(const unsigned char* p);
// From the 32 fixed bytes of a file header (kFileHeaderFixedSize).
void FillFileHeader(FileHeader& header, const unsigned char* b);
// From the 13 bytes of a main header (kMainHeaderSize).
void FillMainHeader(MainHeader& header, const unsigned char* b);
