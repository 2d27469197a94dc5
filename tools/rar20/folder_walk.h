// The files that `a` packs: each command-line input, and every regular file below an input that
// is a folder, with the name each is stored under; a folder with nothing in it becomes an entry
// of its own, so that it comes back on extraction.
#pragma once

#include <sys/stat.h>

#include <string>
#include <vector>

#include "tools/rar20/status.h"

struct InputFile {
    std::string path;    // on disk
    std::string stored;  // entry name, '\' between its parts
    struct stat info;
    bool folder = false;  // an empty folder, stored as a folder entry
};

struct WalkResult {
    std::vector<InputFile> files;
    int status = kSuccess;  // kEntriesFailed when something found in a folder was skipped
};

// Folders are walked in name order without following symbolic links; links and special files
// found in them are skipped with a warning. An input that is missing, unreadable or not a file
// or folder fails the whole walk. `skip` (the archive being written) is never packed into itself.
bool CollectInputs(const std::vector<std::string>& paths, const struct stat* skip, WalkResult& result,
                   Failure& failure);
