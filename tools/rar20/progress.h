// A one-line progress display on standard error, shown only on a terminal and only once the work
// has taken a moment, so that short runs and redirected runs print nothing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// The line Packing shows after `seconds` of work: the share done, the bytes read, the speed and
// the ratio so far.
std::string PackingLine(uint64_t done, uint64_t total, uint64_t written, double seconds, const std::string& what);

class Progress {
public:
    Progress();
    ~Progress();  // clears the line
    // Packing inside one long step: `done` of `total` input bytes read, `written` bytes of the
    // archive made from them.
    void Packing(uint64_t done, uint64_t total, uint64_t written, const std::string& what);

private:
    bool terminal_;
    bool shown_ = false;
    double start_;
};
