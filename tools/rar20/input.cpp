#include "tools/rar20/input.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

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

// A file of several MB read whole lands in fresh memory, and taking that in small pages costs
// more than reading the file: the whole 2 MB pages within it are asked for as large pages where
// the system has them. Nothing changes where it has not.
void AskForLargePages(unsigned char* data, size_t size) {
#ifdef MADV_HUGEPAGE
    constexpr uintptr_t kLargePage = uintptr_t{1} << 21;
    uintptr_t first = (reinterpret_cast<uintptr_t>(data) + kLargePage - 1) & ~(kLargePage - 1);
    uintptr_t end = (reinterpret_cast<uintptr_t>(data) + size) & ~(kLargePage - 1);
    if (end > first) madvise(reinterpret_cast<void*>(first), end - first, MADV_HUGEPAGE);
#else
    (void)data;
    (void)size;
#endif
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

bool ReadRegularFile(const std::string& path, uint64_t limit, std::vector<unsigned char>& bytes, struct stat* info,
                     Failure& failure) {
    struct stat st;
    int fd = OpenRegularFile(path, limit, st, failure);
    if (fd < 0) return false;
    uint64_t size = static_cast<uint64_t>(st.st_size);
    bytes.clear();
    bytes.reserve(static_cast<size_t>(size));
    AskForLargePages(bytes.data(), bytes.capacity());
    bytes.resize(static_cast<size_t>(size));
    size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = read(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            int error = errno;
            close(fd);
            bytes.clear();
            Unreadable(path, std::strerror(error), failure);
            return false;
        }
        if (n == 0) break;  // the file shrank while being read
        done += static_cast<size_t>(n);
    }
    close(fd);
    bytes.resize(done);
    if (info != nullptr) *info = st;
    return true;
}
