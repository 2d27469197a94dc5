#include "tools/rar20/progress.h"

#include <unistd.h>

#include <algorithm>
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

std::string PackingLine(uint64_t done, uint64_t total, uint64_t written, double seconds, const std::string& what) {
    uint64_t percent = total == 0 || done >= total ? 100 : done * 100 / total;
    double mb = static_cast<double>(done) / 1e6;
    char line[160];
    int n = std::snprintf(line, sizeof line, " %3u%%  %.1f MB at %.1f MB/s", static_cast<unsigned>(percent), mb,
                          seconds > 0 ? mb / seconds : 0.0);
    std::string text = what + std::string(line, static_cast<size_t>(std::max(n, 0)));
    if (done > 0) {
        std::snprintf(line, sizeof line, ", %.0f%% of its size",
                      100.0 * static_cast<double>(written) / static_cast<double>(done));
        text += line;
    }
    return text;
}

void Progress::Packing(uint64_t done, uint64_t total, uint64_t written, const std::string& what) {
    double seconds = Now() - start_;
    if (!terminal_ || seconds < kQuietSeconds) return;
    shown_ = true;
    std::fprintf(stderr, "\r\033[K%s", PackingLine(done, total, written, seconds, what).c_str());
    std::fflush(stderr);
}
