#include "tools/rar20/progress.h"

#include <unistd.h>

#include <chrono>
#include <cstdio>

namespace {

constexpr double kQuietSeconds = 0.5;

double Now() { return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count(); }

}  // namespace

Progress::Progress() : terminal_(isatty(STDERR_FILENO) == 1), start_(Now()) {}

Progress::~Progress() {
    if (shown_) std::fputs("\r\033[K", stderr);
}

void Progress::Step(size_t done, size_t total, const std::string& what) {
    Show(std::to_string(done) + "/" + std::to_string(total) + " " + what);
}

void Progress::Share(uint64_t done, uint64_t total, const std::string& what) {
    uint64_t percent = total == 0 ? 100 : (done >= total ? 100 : done * 100 / total);
    Show(what + " " + std::to_string(percent) + "%");
}

void Progress::Show(const std::string& line) {
    if (!terminal_ || Now() - start_ < kQuietSeconds) return;
    shown_ = true;
    std::fprintf(stderr, "\r\033[K%s", line.c_str());
    std::fflush(stderr);
}
