#include "tools/rar20/folder_walk.h"

#include <dirent.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "tools/rar20/input.h"
#include "tools/rar20/names.h"

namespace {

struct Walk {
    const struct stat* skip;
    WalkResult& result;
    Failure& failure;
};

bool SameFile(const struct stat& a, const struct stat* b) {
    return b != nullptr && a.st_dev == b->st_dev && a.st_ino == b->st_ino;
}

bool AddFile(Walk& walk, const std::string& path, const struct stat& info, bool folder = false) {
    if (SameFile(info, walk.skip)) return true;
    InputFile file;
    file.folder = folder;
    std::string dropped;
    std::string why;
    if (!StoredNameFor(path, file.stored, dropped, why)) {
        walk.failure = {kEntriesFailed, "cannot add " + path + ": " + why};
        return false;
    }
    file.path = path;
    file.info = info;
    walk.result.files.push_back(file);
    return true;
}

bool ListFolder(const std::string& path, std::vector<std::string>& names, Failure& failure) {
    DIR* folder = opendir(path.c_str());
    if (folder == nullptr) {
        failure = {kInputUnreadable, "cannot read the folder " + path + ": " + std::strerror(errno)};
        return false;
    }
    errno = 0;
    while (struct dirent* item = readdir(folder)) {
        std::string name = item->d_name;
        if (name != "." && name != "..") names.push_back(name);
    }
    int error = errno;
    closedir(folder);
    if (error != 0) {
        failure = {kInputUnreadable, "cannot read the folder " + path + ": " + std::strerror(error)};
        return false;
    }
    std::sort(names.begin(), names.end());
    return true;
}

bool WalkFolder(Walk& walk, const std::string& path, const struct stat& folderInfo) {
    std::vector<std::string> names;
    if (!ListFolder(path, names, walk.failure)) return false;
    size_t before = walk.result.files.size();
    for (const std::string& name : names) {
        std::string child = path == "/" ? "/" + name : path + "/" + name;
        struct stat info;
        if (lstat(child.c_str(), &info) != 0) {
            walk.failure = {kInputUnreadable, "cannot read " + child + ": " + std::strerror(errno)};
            return false;
        }
        if (S_ISDIR(info.st_mode)) {
            if (!WalkFolder(walk, child, info)) return false;
        } else if (S_ISREG(info.st_mode)) {
            if (!AddFile(walk, child, info)) return false;
        } else {
            Complain("warning: skipping " + child + ": it is " + FileKind(info.st_mode));
            walk.result.status = Worse(walk.result.status, kEntriesFailed);
        }
    }
    if (walk.result.files.size() == before) return AddFile(walk, path, folderInfo, true);
    return true;
}

}  // namespace

bool CollectInputs(const std::vector<std::string>& paths, const struct stat* skip, WalkResult& result,
                   Failure& failure) {
    Walk walk{skip, result, failure};
    for (const std::string& given : paths) {
        std::string path = given;
        while (path.size() > 1 && path.back() == '/') path.pop_back();
        std::string stored, dropped, why;
        if (StoredNameFor(path + "/x", stored, dropped, why) && !dropped.empty()) {
            Complain("note: names from " + given + " are stored without the leading " + dropped);
        }
        struct stat info;
        if (stat(path.c_str(), &info) != 0) {
            failure = {kInputUnreadable, "cannot read " + given + ": " + std::strerror(errno)};
            return false;
        }
        if (!S_ISDIR(info.st_mode) && !S_ISREG(info.st_mode)) {
            failure = {kInputUnreadable, "cannot add " + given + ": it is " + FileKind(info.st_mode)};
            return false;
        }
        if (!(S_ISDIR(info.st_mode) ? WalkFolder(walk, path, info) : AddFile(walk, path, info))) return false;
    }
    return true;
}
