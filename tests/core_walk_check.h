// Whether the one-pass walk gives, for every entry it meets, what ExtractEntry gives for that
// entry's name. Shared by the walk tests and the archive fuzz target.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "archive/archive.h"

namespace core_test {

struct WalkedEntry {
    std::string name;
    bool wanted = false;
    ExtractError status = ExtractError::None;
    std::vector<unsigned char> bytes;
    uint32_t largestPiece = 0;
    uint32_t pieces = 0;
};

struct WalkRecord {
    std::vector<WalkedEntry> entries;
    ExtractError endReason = ExtractError::None;
};

// Walks `archive` once, taking the entries for which entry index % takeEvery == 0 (every one for 1).
WalkRecord WalkAll(const std::vector<unsigned char>& archive, uint32_t takeEvery = 1);

// Empty when the walk agrees with ExtractEntry on every entry it took (the first of each name to
// the reader) and on a name it never met; else what differs. `compared` counts the entries.
std::string WalkDisagreement(const std::vector<unsigned char>& archive, uint32_t takeEvery, size_t* compared = nullptr);

}  // namespace core_test
