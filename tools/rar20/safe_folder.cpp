#include "tools/rar20/safe_folder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {

int OpenChild(int folderFd, const std::string& part, const std::string& shown, Failure& failure) {
    for (int attempt = 0; attempt < 2; ++attempt) {
        int fd = openat(folderFd, part.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd >= 0) return fd;
        int error = errno;
        if (error == ENOENT && (mkdirat(folderFd, part.c_str(), 0777) == 0 || errno == EEXIST)) continue;
        struct stat st;
        if (error == ENOENT) {
            failure = {kOutputUnwritable, "cannot make the folder " + shown + ": " + std::strerror(errno)};
        } else if (fstatat(folderFd, part.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode)) {
            failure = {kEntriesFailed, "its path goes through the symbolic link " + shown};
        } else if (error == ENOTDIR) {
            failure = {kEntriesFailed, shown + " is not a folder"};
        } else {
            failure = {kOutputUnwritable, "cannot open the folder " + shown + ": " + std::strerror(error)};
        }
        return -1;
    }
    failure = {kOutputUnwritable, "cannot make the folder " + shown};
    return -1;
}

}  // namespace

int OpenParentFolder(int rootFd, const std::string& shownRoot, const std::vector<std::string>& parts,
                     Failure& failure) {
    int fd = fcntl(rootFd, F_DUPFD_CLOEXEC, 0);
    if (fd < 0) {
        failure = {kOutputUnwritable, shownRoot + ": " + std::strerror(errno)};
        return -1;
    }
    std::string shown = shownRoot;
    for (size_t i = 0; i + 1 < parts.size(); ++i) {
        shown += "/" + parts[i];
        int child = OpenChild(fd, parts[i], shown, failure);
        close(fd);
        if (child < 0) return -1;
        fd = child;
    }
    return fd;
}
