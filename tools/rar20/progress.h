// A one-line progress display on standard error, shown only on a terminal and only once the work
// has taken a moment, so that short runs and redirected runs print nothing.
#pragma once

#include <cstddef>
#include <string>

class Progress {
public:
    Progress();
    ~Progress();  // clears the line
    void Step(size_t done, size_t total, const std::string& what);

private:
    bool terminal_;
    bool shown_ = false;
    double start_;
};
