#include "tools/rar20/archive_build.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "archive/format.h"
#include "tools/rar20/input.h"

namespace {

// Pieces this large are scrambled at a time: the archive never passes through memory whole.
constexpr size_t kScratchBytes = 1 << 16;

Failure TooLarge() { return {kEntriesFailed, "the archive would be larger than the format allows"}; }

}  // namespace

ArchiveWriter::~ArchiveWriter() {
    if (spool_ >= 0) close(spool_);
}

bool ArchiveWriter::Open(const std::string& path, Failure& failure) {
    if (path == "-") {
        FILE* spool = std::tmpfile();
        int fd = spool ? dup(fileno(spool)) : -1;
        int error = errno;
        if (spool) std::fclose(spool);
        if (fd < 0) {
            failure = {kOutputUnwritable,
                       std::string("cannot hold the archive for standard output: ") + std::strerror(error)};
            return false;
        }
        spool_ = fd;
    }
    return file_.OpenPath(path, failure);
}

bool ArchiveWriter::CopySpoolOut(Failure& failure) {
    scratch_.resize(kScratchBytes);
    for (uint64_t offset = 0; offset < size_;) {
        size_t piece = static_cast<size_t>(std::min<uint64_t>(kScratchBytes, size_ - offset));
        std::string why;
        if (!ReadAt(spool_, offset, scratch_.data(), piece, why)) {
            failure = {kOutputUnwritable, "cannot read back the archive for standard output: " + why};
            return false;
        }
        if (!file_.Write(scratch_.data(), piece, failure)) return false;
        offset += piece;
    }
    return true;
}

const unsigned char* ArchiveWriter::Scrambled(const unsigned char* data, size_t size) {
    if (key_ < 0) return data;
    scratch_.resize(size);
    for (size_t i = 0; i < size; ++i) scratch_[i] = static_cast<unsigned char>(data[i] ^ key_);
    return scratch_.data();
}

// Appending and rewriting alike: in scrambled pieces, to the spool or to the file in place (a
// plain file's end is where Append puts its bytes).
bool ArchiveWriter::Put(uint64_t offset, const unsigned char* data, size_t size, Failure& failure) {
    for (size_t done = 0; done < size;) {
        size_t piece = std::min(kScratchBytes, size - done);
        const unsigned char* bytes = Scrambled(data + done, piece);
        if (spool_ >= 0) {
            std::string why;
            if (!WriteAllAt(spool_, offset + done, bytes, piece, why)) {
                failure = {kOutputUnwritable, "cannot hold the archive for standard output: " + why};
                return false;
            }
        } else if (!file_.WriteAt(offset + done, bytes, piece, failure)) {
            return false;
        }
        done += piece;
    }
    return true;
}

bool ArchiveWriter::Append(const unsigned char* data, size_t size, Failure& failure) {
    if (size > kFormatLimit - size_) {
        failure = TooLarge();
        file_.Discard();
        return false;
    }
    if (!Put(size_, data, size, failure)) return false;
    size_ += size;
    return true;
}

bool ArchiveWriter::Rewrite(uint64_t offset, const unsigned char* data, size_t size, Failure& failure) {
    if (offset > size_ || size > size_ - offset) {
        failure = {kEntriesFailed, "cannot pack: the packer rewrote bytes it had not written"};
        file_.Discard();
        return false;
    }
    return Put(offset, data, size, failure);
}

bool ArchiveWriter::Commit(mode_t mode, Failure& failure) {
    if (spool_ >= 0 && !CopySpoolOut(failure)) return false;
    return file_.Commit(mode, nullptr, failure);
}

WriterSink::WriterSink(ArchiveWriter& writer, bool skipStart)
    : writer_(writer),
      base_(writer.Size()),
      skip_(skipStart ? sizeof kRarMarker + kMainHeaderSize : 0),
      skipLeft_(skip_) {}

bool WriterSink::Failed(std::string& error) {
    error = failure_.reason;
    return false;
}

bool WriterSink::Write(const unsigned char* data, size_t size, std::string& error) {
    size_t skipped = static_cast<size_t>(std::min<uint64_t>(skipLeft_, size));
    skipLeft_ -= skipped;
    return writer_.Append(data + skipped, size - skipped, failure_) || Failed(error);
}

bool WriterSink::WriteAt(uint64_t offset, const unsigned char* data, size_t size, std::string& error) {
    if (offset < skip_) {
        failure_ = {kEntriesFailed, "cannot pack: the packer rewrote its archive start"};
        return Failed(error);
    }
    return writer_.Rewrite(base_ + offset - skip_, data, size, failure_) || Failed(error);
}
