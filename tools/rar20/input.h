// Reading input files: regular files only, whole, in one bulk read and never beyond a limit.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tools/rar20/status.h"

// The most an archive or an entry of the format can hold.
constexpr uint64_t kFormatLimit = 0xFFFFFFFFu;

// "a folder", "a device", ... for what is not a regular file.
const char* FileKind(mode_t mode);

// Opens the regular file at `path` for reading, with its status in `info`; -1 with the failure.
// A folder, device, FIFO or socket is refused before it is opened, and so is a file larger than
// `limit`.
int OpenRegularFile(const std::string& path, uint64_t limit, struct stat& info, Failure& failure);

// Reads `size` bytes at `offset` of the open file `fd`; false with the reason in `why` (also when
// the file ends before them).
bool ReadAt(int fd, uint64_t offset, unsigned char* data, size_t size, std::string& why);

// Reads the regular file at `path` into `bytes` (and its status into `info` when given). A
// folder, device, FIFO or socket is refused before anything is read from it, and so is a file
// larger than `limit`. The failure names the file and says why.
bool ReadRegularFile(const std::string& path, uint64_t limit, std::vector<unsigned char>& bytes, struct stat* info,
                     Failure& failure);
