// Output files that appear whole or not at all: written under a fresh, unpredictable name beside
// their place (created exclusively, never through an existing file or link) and renamed into
// place once complete. "-" is standard output.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <string>

#include "tools/rar20/status.h"

// Removes the output being written, if any; safe in a signal handler.
void RemovePendingOutput();

// Writes all `size` bytes at `offset` of the open file `fd`; false with the reason in `why`.
bool WriteAllAt(int fd, uint64_t offset, const unsigned char* data, size_t size, std::string& why);

class OutputFile {
public:
    OutputFile() = default;
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;
    ~OutputFile();  // discards an output that was not committed

    // `name` inside the open folder `folderFd` (AT_FDCWD for the current one); `shown` is the
    // path used in messages. An existing `name` may be a file or a link; it is replaced, never
    // written through.
    bool Open(int folderFd, const std::string& name, const std::string& shown, Failure& failure);
    // A path given by the user, or "-".
    bool OpenPath(const std::string& path, Failure& failure);
    bool Write(const unsigned char* data, size_t size, Failure& failure);
    // Over bytes already written to a file (not to standard output, which cannot seek).
    bool WriteAt(uint64_t offset, const unsigned char* data, size_t size, Failure& failure);
    // Sets the permissions (less the umask) and, when given, the modification time, and puts the
    // file in place.
    bool Commit(mode_t mode, const time_t* modified, Failure& failure);
    void Discard();

private:
    bool Unwritable(const std::string& why, Failure& failure);

    int fd_ = -1;
    int folderFd_ = -1;  // owned unless it is AT_FDCWD
    bool toStdout_ = false;
    std::string name_;
    std::string temp_;
    std::string shown_;
};

// Reads the process umask once, before any output is made.
void RememberUmask();
