// A one-line progress display on standard error, shown only on a terminal and only once the work
// has taken a moment, so that short runs and redirected runs print nothing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

class Progress {
public:
    Progress();
    ~Progress();  // clears the line
    void Step(size_t done, size_t total, const std::string& what);
    // The share of `total` bytes done, for work inside one long step.
    void Share(uint64_t done, uint64_t total, const std::string& what);

private:
    void Show(const std::string& line);

    bool terminal_;
    bool shown_ = false;
    double start_;
};
