// The fixed facts of a RAR 2.0 packed stream that the unpacker reads and our packer writes: the
// window, the alphabets and their special symbols, the decoder's refill thresholds (the packer
// follows them to know where the decoder's input buffer moves) and the length and distance codes.
#pragma once

#include <cstdint>

constexpr uint32_t kWindowSize = 0x100000;
constexpr uint32_t kWindowMask = kWindowSize - 1;
constexpr uint32_t kInputBufferSize = 8192;
// Refill thresholds: a refill happens when `inputPos` is greater than these.
constexpr uint32_t kPassRefillLimit = 8162;
constexpr uint32_t kTablesRefillLimit = 8167;
constexpr uint32_t kLengthRefillLimit = 8187;

constexpr uint32_t kMaxCodeLength = 15;
constexpr uint32_t kBitLengthSymbols = 19;
constexpr uint32_t kMainSymbols = 298;
constexpr uint32_t kDistanceSymbols = 48;
constexpr uint32_t kRepeatLengthSymbols = 28;
constexpr uint32_t kAudioSymbols = 257;
constexpr uint32_t kLzLengths = kMainSymbols + kDistanceSymbols + kRepeatLengthSymbols;  // 374
constexpr uint32_t kStoredLengths = 4 * kAudioSymbols;                                   // 1028
constexpr uint32_t kMaxAudioChannels = 4;

// Main symbols beyond the literals.
constexpr uint32_t kRepeatLastMatch = 256;
constexpr uint32_t kFirstRecentMatch = 257;  // 257..260
constexpr uint32_t kFirstShortMatch = 261;   // 261..268
constexpr uint32_t kTableSwitchLz = 269;
constexpr uint32_t kFirstLongMatch = 270;  // 270..297
constexpr uint32_t kTableSwitchAudio = 256;

// Code k stands for base[k] plus the next bits[k] bits read as a number (plus an offset that
// depends on the symbol).
extern const uint32_t lengthBases[28];
extern const uint8_t lengthBits[28];
extern const uint32_t distanceBases[48];
extern const uint8_t distanceBits[48];
extern const uint32_t shortBases[8];
extern const uint8_t shortBits[8];
