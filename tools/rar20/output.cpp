#include "tools/rar20/output.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "tools/rar20/input.h"

namespace {

mode_t processUmask = 022;

// The temporary file being written, for removal when the run is interrupted.
volatile sig_atomic_t pendingFolder = -1;
char pendingName[32];

void RemovePendingAndDie(int signal) {
    RemovePendingOutput();
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    sigaction(signal, &action, nullptr);
    raise(signal);
}

void WatchInterrupts() {
    static bool installed = false;
    if (installed) return;
    installed = true;
    struct sigaction action {};
    action.sa_handler = RemovePendingAndDie;
    for (int signal : {SIGINT, SIGTERM, SIGHUP}) sigaction(signal, &action, nullptr);
}

void SetPending(int folder, const std::string& name) {
    pendingFolder = -1;
    std::memcpy(pendingName, name.c_str(), name.size() + 1);
    pendingFolder = folder;
}

// A short name that no one can predict, so that nothing can be planted under it in advance.
std::string RandomTempName() {
    static const char letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    unsigned char random[8];
    ssize_t got = getrandom(random, sizeof random, 0);
    if (got != static_cast<ssize_t>(sizeof random)) {
        // Without the random source the name is still exclusive, only guessable.
        for (size_t i = 0; i < sizeof random; ++i) random[i] = static_cast<unsigned char>(rand());
    }
    std::string name = ".rar20-";
    for (unsigned char r : random) name += letters[r % (sizeof letters - 1)];
    return name;
}

std::string FolderOf(const std::string& path) {
    size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string BaseOf(const std::string& path) {
    size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

void RemovePendingOutput() {
    if (pendingFolder != -1) unlinkat(pendingFolder, pendingName, 0);
}

void RememberUmask() {
    processUmask = umask(0);
    umask(processUmask);
}

OutputFile::~OutputFile() { Discard(); }

bool OutputFile::Unwritable(const std::string& why, Failure& failure) {
    failure = {kOutputUnwritable, "cannot write " + shown_ + ": " + why};
    Discard();
    return false;
}

bool OutputFile::OpenPath(const std::string& path, Failure& failure) {
    shown_ = path;
    if (path == "-") {
        toStdout_ = true;
        return true;
    }
    std::string base = BaseOf(path);
    if (base.empty() || base == "." || base == "..") return Unwritable("it names a folder", failure);
    std::string folder = FolderOf(path);
    int folderFd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folderFd < 0) return Unwritable(std::strerror(errno), failure);
    bool opened = Open(folderFd, base, path, failure);
    close(folderFd);
    return opened;
}

bool OutputFile::Open(int folderFd, const std::string& name, const std::string& shown, Failure& failure) {
    shown_ = shown;
    name_ = name;
    struct stat st;
    if (fstatat(folderFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && !S_ISREG(st.st_mode) &&
        !S_ISLNK(st.st_mode)) {
        return Unwritable(std::string("it is ") + FileKind(st.st_mode), failure);
    }
    // A link is replaced, not followed; but one that leads to a device or folder is most likely a
    // mistake (/dev/stdout, say), so it is refused instead of being replaced by a file.
    if (fstatat(folderFd, name.c_str(), &st, 0) == 0 && !S_ISREG(st.st_mode)) {
        return Unwritable(std::string("it leads to ") + FileKind(st.st_mode) + " (use - for standard output)", failure);
    }
    folderFd_ = folderFd == AT_FDCWD ? AT_FDCWD : fcntl(folderFd, F_DUPFD_CLOEXEC, 0);
    if (folderFd_ == -1) return Unwritable(std::strerror(errno), failure);
    WatchInterrupts();
    for (int attempt = 0; attempt < 100 && fd_ < 0; ++attempt) {
        temp_ = RandomTempName();
        fd_ = openat(folderFd_, temp_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd_ < 0 && errno != EEXIST) break;
    }
    if (fd_ < 0) {
        int error = errno;
        temp_.clear();
        return Unwritable(std::strerror(error), failure);
    }
    SetPending(folderFd_, temp_);
    return true;
}

bool OutputFile::Write(const unsigned char* data, size_t size, Failure& failure) {
    int fd = toStdout_ ? STDOUT_FILENO : fd_;
    while (size > 0) {
        ssize_t n = write(fd, data, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return Unwritable(n < 0 ? std::strerror(errno) : "nothing was written", failure);
        data += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

bool WriteAllAt(int fd, uint64_t offset, const unsigned char* data, size_t size, std::string& why) {
    while (size > 0) {
        ssize_t n = pwrite(fd, data, size, static_cast<off_t>(offset));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            why = n < 0 ? std::strerror(errno) : "nothing was written";
            return false;
        }
        data += n;
        size -= static_cast<size_t>(n);
        offset += static_cast<uint64_t>(n);
    }
    return true;
}

bool OutputFile::WriteAt(uint64_t offset, const unsigned char* data, size_t size, Failure& failure) {
    if (toStdout_ || fd_ < 0) return Unwritable("it cannot be written in place", failure);
    std::string why;
    return WriteAllAt(fd_, offset, data, size, why) || Unwritable(why, failure);
}

bool OutputFile::Commit(mode_t mode, const time_t* modified, Failure& failure) {
    if (toStdout_) return true;
    if (fd_ < 0) return Unwritable("it was not opened", failure);
    if (fchmod(fd_, mode & ~processUmask) != 0) return Unwritable(std::strerror(errno), failure);
    if (modified != nullptr) {
        struct timespec times[2];
        times[0].tv_sec = 0;
        times[0].tv_nsec = UTIME_OMIT;
        times[1].tv_sec = *modified;
        times[1].tv_nsec = 0;
        if (futimens(fd_, times) != 0) return Unwritable(std::strerror(errno), failure);
    }
    int fd = fd_;
    fd_ = -1;
    // A file system may report a full disk only when the file is closed.
    if (close(fd) != 0) return Unwritable(std::strerror(errno), failure);
    if (renameat(folderFd_, temp_.c_str(), folderFd_, name_.c_str()) != 0) {
        return Unwritable(std::strerror(errno), failure);
    }
    pendingFolder = -1;
    temp_.clear();
    Discard();
    return true;
}

void OutputFile::Discard() {
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
    if (!temp_.empty()) unlinkat(folderFd_, temp_.c_str(), 0);
    temp_.clear();
    pendingFolder = -1;
    if (folderFd_ >= 0) close(folderFd_);
    folderFd_ = -1;
}
