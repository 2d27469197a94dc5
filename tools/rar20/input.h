// Reading input files: regular files only, whole, mapped or by offset, and never beyond a limit.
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

// A regular file's bytes in memory, mapped from the file: nothing is cleared or copied before it
// is read. After MakeWritable the bytes may be changed; the file never is. A file that becomes shorter while it is
// mapped ends the run with a read error (its output removed) when a byte beyond its new end is
// read.
class FileView {
public:
    FileView() = default;
    FileView(const FileView&) = delete;
    FileView& operator=(const FileView&) = delete;
    ~FileView();
    // Maps the regular file at `path`. A folder, device, FIFO or socket is refused before
    // anything is read from it, and so is a file larger than `limit`. The failure names the file
    // and says why.
    bool Map(const std::string& path, uint64_t limit, Failure& failure);
    // Lets the bytes be changed, each page copied when it is first written; false when the
    // system refuses.
    bool MakeWritable();
    unsigned char* data() const { return data_; }
    size_t size() const { return size_; }

private:
    unsigned char* data_ = nullptr;
    size_t size_ = 0;
    int watch_ = -1;  // the slot that turns a bus error in the view into a read error
};
