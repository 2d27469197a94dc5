// The archive `a` writes, as the packer makes it: scrambled with the key and kept within the
// format's size while it is written.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

#include "packer/packer.h"
#include "tools/rar20/output.h"
#include "tools/rar20/status.h"

// Written to its file front to back, a header rewritten in place when the packer asks; standard
// output cannot seek, so an archive for it is spooled through an unnamed temporary file and
// copied out at Commit. A writer that is not committed leaves nothing behind (an existing archive
// stays as it was).
class ArchiveWriter {
public:
    explicit ArchiveWriter(int key) : key_(key) {}
    ArchiveWriter(const ArchiveWriter&) = delete;
    ArchiveWriter& operator=(const ArchiveWriter&) = delete;
    ~ArchiveWriter();
    // A path given by the user, or "-".
    bool Open(const std::string& path, Failure& failure);
    bool Append(const unsigned char* data, size_t size, Failure& failure);
    bool Rewrite(uint64_t offset, const unsigned char* data, size_t size, Failure& failure);
    uint64_t Size() const { return size_; }
    bool Commit(mode_t mode, Failure& failure);

private:
    const unsigned char* Scrambled(const unsigned char* data, size_t size);
    bool Put(uint64_t offset, const unsigned char* data, size_t size, Failure& failure);
    bool CopySpoolOut(Failure& failure);

    int key_;
    OutputFile file_;
    int spool_ = -1;                      // the archive for standard output, until Commit
    std::vector<unsigned char> scratch_;  // a piece scrambled on its way to the file
    uint64_t size_ = 0;
};

// What the packer writes, from the writer's end as it stands. With `skipStart` the marker and main
// header it begins with are left out: its entry joins the blocks written before.
class WriterSink : public PackSink {
public:
    WriterSink(ArchiveWriter& writer, bool skipStart);
    bool Write(const unsigned char* data, size_t size, std::string& error) override;
    bool WriteAt(uint64_t offset, const unsigned char* data, size_t size, std::string& error) override;
    // The writer's own failure, when it stopped the packer.
    const Failure& failure() const { return failure_; }

private:
    bool Failed(std::string& error);

    ArchiveWriter& writer_;
    uint64_t base_;
    uint64_t skip_;
    uint64_t skipLeft_;
    Failure failure_;
};
