// The fixed facts of a RAR 2.0 archive's blocks that the reader reads and our packer writes:
// markers, header types and sizes, flags, methods and the unpack versions read here.
#pragma once

#include <cstdint>

constexpr unsigned char kRarMarker[7] = {0x52, 0x61, 0x72, 0x21, 0x1A, 0x07, 0x00};  // "Rar!" 1A 07 00
constexpr unsigned char kVortaxMarker[7] = {'V', 'o', 'r', 't', 'a', 'X', '!'};

constexpr uint8_t kMainHeaderType = 0x73;
constexpr uint8_t kFileHeaderType = 0x74;
constexpr uint8_t kSubBlockType = 0x77;
constexpr uint32_t kMainHeaderSize = 13;
// The file header before the name; the name follows, at most kMaxNameLength bytes of it read.
constexpr uint32_t kFileHeaderFixedSize = 32;
constexpr uint32_t kMaxNameLength = 259;

constexpr uint16_t kMainSolid = 0x0008;      // main header: a solid archive
constexpr uint16_t kFileEncrypted = 0x0004;  // file header: encrypted data
constexpr uint16_t kFileSolid = 0x0010;      // file header: goes on from the entry before
constexpr uint16_t kAddSize = 0x8000;        // any block: ADD_SIZE data bytes follow the header

constexpr uint8_t kMethodStored = 0x30;
constexpr uint8_t kMethodNormal = 0x33;
constexpr uint8_t kMethodBest = 0x35;  // methods run from kMethodStored to here
constexpr uint8_t kMinUnpackVersion = 13;
constexpr uint8_t kMaxUnpackVersion = 20;
