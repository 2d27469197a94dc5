// Where `a` takes each entry's bytes from while the packer reads them in pieces. A file is
// opened, and an old entry unpacked, only when its turn comes, so that a large tree is never held
// in memory whole.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "packer/packer.h"
#include "tools/rar20/loaded_archive.h"
#include "tools/rar20/status.h"

// A failure of the source itself (an unreadable input), beyond the packer's one-line error.
class CheckedSource : public PackSource {
public:
    const Failure& failure() const { return failure_; }

protected:
    bool Fail(const Failure& failure, std::string& error);
    Failure failure_;
};

// A regular file, up to the size it had when opened.
class FileSource : public CheckedSource {
public:
    explicit FileSource(std::string path) : path_(std::move(path)) {}
    ~FileSource() override;
    bool Read(unsigned char* buffer, size_t size, size_t& got, std::string& error) override;

private:
    std::string path_;
    int fd_ = -1;
    bool opened_ = false;
    uint64_t left_ = 0;
};

// An entry of an archive, unpacked when first read and released when read through. The entries
// of one archive share a cursor, so that read in archive order they are decoded in one walk.
class EntrySource : public CheckedSource {
public:
    EntrySource(EntryCursor& cursor, size_t entry) : cursor_(cursor), entry_(entry) {}
    bool Read(unsigned char* buffer, size_t size, size_t& got, std::string& error) override;

private:
    EntryCursor& cursor_;
    size_t entry_;
    bool loaded_ = false;
    std::vector<unsigned char> data_;
    size_t pos_ = 0;
};

// Nothing: a folder entry.
class EmptySource : public CheckedSource {
public:
    bool Read(unsigned char*, size_t, size_t& got, std::string&) override {
        got = 0;
        return true;
    }
};
