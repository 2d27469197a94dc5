// Shared by the tune tests: the five tunes in tune-table order, and whole-file reading.
#pragma once

#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

inline const char* const tuneFileNames[5] = {"brm-zidr.xm", "brm-kibd.xm", "brm-vimb.xm", "brm-ditr.xm", "brm-pids.xm"};

inline std::string TunePath(const std::string& name) {
    return std::string(ZUMBALO_SOURCE_DIR) + "/resources/tunes/" + name;
}

// Empty when the file cannot be read.
inline std::vector<uint8_t> ReadWholeFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}
