#include "archive/header.h"

uint16_t Get16(const unsigned char* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

uint32_t Get32(const unsigned char* p) {
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
           (static_cast<uint32_t>(p[3]) << 24);
}

void FillFileHeader(FileHeader& header, const unsigned char* b) {
    header.headCrc = Get16(b + 0);
    header.headType = b[2];
    header.headFlags = Get16(b + 3);
    header.headSize = Get16(b + 5);
    header.packSize = Get32(b + 7);
    header.unpSize = Get32(b + 11);
    header.hostOs = b[15];
    header.fileCrc = Get32(b + 16);
    header.ftime = Get32(b + 20);
    header.unpVer = b[24];
    header.method = b[25];
    header.nameSize = Get16(b + 26);
    header.attr = Get32(b + 28);
}

void FillMainHeader(MainHeader& header, const unsigned char* b) {
    header.headCrc = Get16(b + 0);
    header.headType = b[2];
    header.headFlags = Get16(b + 3);
    header.headSize = Get16(b + 5);
    header.reserved1 = Get16(b + 7);
    header.reserved2 = Get32(b + 9);
}
