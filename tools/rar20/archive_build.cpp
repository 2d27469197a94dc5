#include "tools/rar20/archive_build.h"

#include <algorithm>
#include <cstring>

#include "archive/format.h"
#include "tools/rar20/input.h"

namespace {

// Pieces this large are scrambled at a time: the archive never passes through memory whole.
constexpr size_t kScratchBytes = 1 << 16;

Failure TooLarge() { return {kEntriesFailed, "the archive would be larger than the format allows"}; }

}  // namespace

bool ArchiveWriter::Open(const std::string& path, Failure& failure) {
    held_ = path == "-";
    return file_.OpenPath(path, failure);
}

const unsigned char* ArchiveWriter::Scrambled(const unsigned char* data, size_t size) {
    if (key_ < 0) return data;
    scratch_.resize(size);
    for (size_t i = 0; i < size; ++i) scratch_[i] = static_cast<unsigned char>(data[i] ^ key_);
    return scratch_.data();
}

bool ArchiveWriter::Append(const unsigned char* data, size_t size, Failure& failure) {
    if (size > kFormatLimit - size_) {
        failure = TooLarge();
        file_.Discard();
        return false;
    }
    if (held_) {
        memory_.insert(memory_.end(), data, data + size);
    } else {
        for (size_t done = 0; done < size;) {
            size_t piece = std::min(kScratchBytes, size - done);
            if (!file_.Write(Scrambled(data + done, piece), piece, failure)) return false;
            done += piece;
        }
    }
    size_ += size;
    return true;
}

bool ArchiveWriter::Rewrite(uint64_t offset, const unsigned char* data, size_t size, Failure& failure) {
    if (offset > size_ || size > size_ - offset) {
        failure = {kEntriesFailed, "cannot pack: the packer rewrote bytes it had not written"};
        file_.Discard();
        return false;
    }
    if (held_) {
        std::memcpy(memory_.data() + offset, data, size);
        return true;
    }
    for (size_t done = 0; done < size;) {
        size_t piece = std::min(kScratchBytes, size - done);
        if (!file_.WriteAt(offset + done, Scrambled(data + done, piece), piece, failure)) return false;
        done += piece;
    }
    return true;
}

bool ArchiveWriter::Commit(mode_t mode, Failure& failure) {
    if (held_) {
        if (key_ >= 0) {
            for (unsigned char& b : memory_) b = static_cast<unsigned char>(b ^ key_);
        }
        if (!file_.Write(memory_.data(), memory_.size(), failure)) return false;
    }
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
