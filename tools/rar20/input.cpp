#include "tools/rar20/input.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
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

// The message for a mapped file that shrinks while it is read, ready before the signal comes.
char shrankMessage[512];
size_t shrankLength = 0;

// Touching a mapped page beyond the end of a file that shrank raises SIGBUS: the run ends as a
// read error does, without the output it was writing.
void EndOnShrinkage(int) {
    if (write(STDERR_FILENO, shrankMessage, shrankLength) < 0) {
        // Nothing more can be said.
    }
    RemovePendingOutput();
    _exit(kInputUnreadable);
}

void WatchShrinkage(const std::string& path) {
    std::string text = "rar20: cannot read " + path + ": it became shorter while being read\n";
    if (text.size() > sizeof shrankMessage)
        text = "rar20: cannot read an archive: it became shorter while being read\n";
    std::memcpy(shrankMessage, text.data(), text.size());
    shrankLength = text.size();
    struct sigaction action {};
    action.sa_handler = EndOnShrinkage;
    sigaction(SIGBUS, &action, nullptr);
}

}  // namespace

FileView::~FileView() {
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
    WatchShrinkage(path);
    data_ = static_cast<unsigned char*>(data);
    size_ = size;
    return true;
}

bool FileView::MakeWritable() { return data_ == nullptr || mprotect(data_, size_, PROT_READ | PROT_WRITE) == 0; }
