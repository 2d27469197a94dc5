#include "tools/rar20/input.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstring>

#include "tools/rar20/output.h"

const char* FileKind(mode_t mode) {
    if (S_ISDIR(mode)) return "a folder";
    if (S_ISCHR(mode) || S_ISBLK(mode)) return "a device";
    if (S_ISFIFO(mode)) return "a FIFO";
    if (S_ISSOCK(mode)) return "a socket";
    if (S_ISLNK(mode)) return "a symbolic link";
    return "not a regular file";
}

namespace {

int Unreadable(const std::string& path, const std::string& why, Failure& failure) {
    failure = {kInputUnreadable, "cannot read " + path + ": " + why};
    return -1;
}

}  // namespace

int OpenRegularFile(const std::string& path, uint64_t limit, struct stat& st, Failure& failure) {
    // Looked at before opening: opening a FIFO would wait for a writer, and a device may act on open.
    if (stat(path.c_str(), &st) != 0) return Unreadable(path, std::strerror(errno), failure);
    if (!S_ISREG(st.st_mode)) return Unreadable(path, std::string("it is ") + FileKind(st.st_mode), failure);
    int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return Unreadable(path, std::strerror(errno), failure);
    // The path may have been replaced between the two looks.
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        return Unreadable(path, "it is not a regular file", failure);
    }
    if (static_cast<uint64_t>(st.st_size) > limit) {
        close(fd);
        return Unreadable(
            path, "it is too large (" + std::to_string(st.st_size) + " bytes; at most " + std::to_string(limit) + ")",
            failure);
    }
    return fd;
}

bool ReadAt(int fd, uint64_t offset, unsigned char* data, size_t size, std::string& why) {
    while (size > 0) {
        ssize_t n = pread(fd, data, size, static_cast<off_t>(offset));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            why = n < 0 ? std::strerror(errno) : "it became shorter";
            return false;
        }
        data += n;
        size -= static_cast<size_t>(n);
        offset += static_cast<uint64_t>(n);
    }
    return true;
}

namespace {

// The files mapped now, each with the message for its shrinking, ready before the signal comes.
// A bus error at an address in none of them is no shrinkage and takes its default course.
struct WatchedView {
    uintptr_t begin, end;
    size_t length;
    char message[512];
};
constexpr size_t kWatchedViews = 8;
WatchedView watched[kWatchedViews];
// Whether each slot is complete; set last and cleared first, so the handler never reads a slot
// while it is written.
volatile sig_atomic_t watchedInUse[kWatchedViews];

// Touching a mapped page beyond the end of a file that shrank raises SIGBUS: the run ends as a
// read error does, without the output it was writing.
void EndOnShrinkage(int signal, siginfo_t* info, void*) {
    uintptr_t at = reinterpret_cast<uintptr_t>(info->si_addr);
    for (size_t k = 0; k < kWatchedViews; ++k) {
        if (!watchedInUse[k] || at < watched[k].begin || at >= watched[k].end) continue;
        if (write(STDERR_FILENO, watched[k].message, watched[k].length) < 0) {
            // Nothing more can be said.
        }
        RemovePendingOutput();
        _exit(kInputUnreadable);
    }
    ::signal(signal, SIG_DFL);
    raise(signal);
}

// The slot watching [data, data + size), or -1 when all are taken: that file's shrinking then
// ends the run by the signal, as it would without a watch.
int Watch(const std::string& path, const unsigned char* data, size_t size) {
    static bool installed = false;
    if (!installed) {
        struct sigaction action {};
        action.sa_sigaction = EndOnShrinkage;
        action.sa_flags = SA_SIGINFO;
        sigaction(SIGBUS, &action, nullptr);
        installed = true;
    }
    for (size_t k = 0; k < kWatchedViews; ++k) {
        if (watchedInUse[k]) continue;
        std::string text = "rar20: cannot read " + path + ": it became shorter while being read\n";
        if (text.size() > sizeof watched[k].message)
            text = "rar20: cannot read an archive: it became shorter while being read\n";
        std::memcpy(watched[k].message, text.data(), text.size());
        watched[k].length = text.size();
        watched[k].begin = reinterpret_cast<uintptr_t>(data);
        watched[k].end = watched[k].begin + size;
        std::atomic_signal_fence(std::memory_order_seq_cst);
        watchedInUse[k] = 1;
        return static_cast<int>(k);
    }
    return -1;
}

void Unwatch(int slot) {
    if (slot >= 0) watchedInUse[slot] = 0;
    std::atomic_signal_fence(std::memory_order_seq_cst);
}

}  // namespace

FileView::~FileView() {
    Unwatch(watch_);
    if (data_ != nullptr) munmap(data_, size_);
}

bool FileView::Map(const std::string& path, uint64_t limit, Failure& failure) {
    struct stat st;
    int fd = OpenRegularFile(path, limit, st, failure);
    if (fd < 0) return false;
    size_t size = static_cast<size_t>(st.st_size);
    if (size == 0) {
        close(fd);
        return true;
    }
    // Read only until MakeWritable: only a scrambled archive needs copies of its pages.
    void* data = mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
    int error = errno;
    close(fd);
    if (data == MAP_FAILED) {
        Unreadable(path, std::strerror(error), failure);
        return false;
    }
    data_ = static_cast<unsigned char*>(data);
    size_ = size;
    watch_ = Watch(path, data_, size_);
    return true;
}

bool FileView::MakeWritable() { return data_ == nullptr || mprotect(data_, size_, PROT_READ | PROT_WRITE) == 0; }
