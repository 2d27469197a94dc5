#include "tools/rar20/pack_sources.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "tools/rar20/input.h"

bool CheckedSource::Fail(const Failure& failure, std::string& error) {
    failure_ = failure;
    error = failure.reason;
    return false;
}

FileSource::~FileSource() {
    if (fd_ >= 0) close(fd_);
}

bool FileSource::Read(unsigned char* buffer, size_t size, size_t& got, std::string& error) {
    got = 0;
    if (!opened_) {
        opened_ = true;
        struct stat info;
        Failure failure;
        fd_ = OpenRegularFile(path_, kFormatLimit, info, failure);
        if (fd_ < 0) return Fail(failure, error);
        left_ = static_cast<uint64_t>(info.st_size);
    }
    size = static_cast<size_t>(std::min<uint64_t>(size, left_));
    while (got < size) {
        ssize_t n = read(fd_, buffer + got, size - got);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return Fail({kInputUnreadable, "cannot read " + path_ + ": " + std::strerror(errno)}, error);
        if (n == 0) break;  // the file shrank while being read
        got += static_cast<size_t>(n);
    }
    left_ = got < size ? 0 : left_ - got;
    if (left_ == 0 && fd_ >= 0) {
        close(fd_);
        fd_ = -1;
    }
    return true;
}

bool EntrySource::Read(unsigned char* buffer, size_t size, size_t& got, std::string& error) {
    got = 0;
    if (!loaded_) {
        loaded_ = true;
        Failure failure;
        if (!cursor_.Extract(entry_, data_, failure)) return Fail(failure, error);
    }
    got = std::min<size_t>(size, data_.size() - pos_);
    if (got != 0) std::memcpy(buffer, data_.data() + pos_, got);
    pos_ += got;
    if (pos_ == data_.size()) {
        std::vector<unsigned char>().swap(data_);
        pos_ = 0;
    }
    return true;
}
