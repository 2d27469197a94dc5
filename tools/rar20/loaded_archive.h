// An archive held whole in memory from its file, descrambled when asked, with its blocks indexed, and the
// extraction of its entries through the program's reader.
#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "tools/rar20/archive_index.h"
#include "tools/rar20/input.h"
#include "tools/rar20/status.h"

struct LoadedArchive {
    std::string path;
    FileView bytes;
    ArchiveIndex index;
};

// XORs every byte with `key` when that is 0..255 (scrambling and descrambling are the same).
void Scramble(unsigned char* bytes, size_t size, int key);

// Maps the archive at `path`, XORs it with `key` when that is 0..255, and indexes it. Fails for an
// unreadable file and for one that is no archive (saying what it starts with).
bool LoadArchive(const std::string& path, int key, LoadedArchive& archive, Failure& failure);

// An archive left in its file, read by offset: its blocks indexed from their headers alone and
// copied in pieces, so that an archive added to is never held in memory whole.
class ArchiveFile : public ArchiveBytes {
public:
    ArchiveFile() = default;
    ArchiveFile(const ArchiveFile&) = delete;
    ArchiveFile& operator=(const ArchiveFile&) = delete;
    ~ArchiveFile() override;
    // Opens and indexes the archive at `path`, descrambled with `key` when that is 0..255; fails as
    // LoadArchive does.
    bool Open(const std::string& path, int key, ArchiveIndex& index, Failure& failure);
    uint32_t Size() const override { return size_; }
    const unsigned char* Get(uint32_t offset, uint32_t size) override;
    // Gives `size` bytes from `offset` to `to`, a piece at a time; false when they cannot be read
    // (`failure` says why) or `to` refuses one.
    template <typename To>
    bool Copy(uint64_t offset, uint64_t size, To to, Failure& failure) {
        while (size > 0) {
            uint32_t piece = static_cast<uint32_t>(std::min<uint64_t>(size, kCopyPiece));
            const unsigned char* bytes = Get(static_cast<uint32_t>(offset), piece);
            if (!readFailure_.reason.empty()) return (failure = readFailure_, false);
            if (!to(bytes, piece)) return false;
            offset += piece;
            size -= piece;
        }
        return true;
    }

private:
    static constexpr uint32_t kCopyPiece = 1 << 20;
    std::string path_;
    int fd_ = -1;
    int key_ = -1;
    uint32_t size_ = 0;
    std::vector<unsigned char> buffer_;
    Failure readFailure_;
};

// The complaint about an archive that ends early or is damaged.
std::string ArchiveProblem(const LoadedArchive& archive);

struct Extracted {
    std::unique_ptr<unsigned char[]> data;
    uint32_t size = 0;
};

// Extracts `entry` of the index. An entry the reader cannot reach, because an earlier one has a
// name it takes as the same, fails instead of giving the other entry's bytes.
bool ExtractIndexed(LoadedArchive& archive, size_t entry, Extracted& out, Failure& failure);

// What the archive is walked for, entry by entry: whether an entry's bytes are wanted, the bytes
// in pieces as they are decoded, and its outcome.
class EntryVisitor {
public:
    virtual ~EntryVisitor() = default;
    // Whether to take the entry's bytes; when not, End is not called for it.
    virtual bool Begin(size_t entry) = 0;
    virtual void Write(const unsigned char* data, uint32_t size) = 0;
    // `failure.status` is kSuccess when the entry came out whole with its CRC-32. Also called,
    // without Begin, for an entry the reader cannot reach.
    virtual void End(size_t entry, const Failure& failure) = 0;
};

// Walks the archive once, each entry decoded once (in a solid archive every entry up to the last
// one chosen), and gives the visitor the `chosen` entries of the index in archive order. Their
// outcomes are those ExtractIndexed gives.
void WalkChosen(LoadedArchive& archive, const std::vector<size_t>& chosen, EntryVisitor& visitor);

// Entries taken out one after another in archive order by one walk, for a caller that pulls
// them whole; one asked for after the walk has passed it starts a new walk.
class EntryCursor {
public:
    explicit EntryCursor(LoadedArchive& archive);
    ~EntryCursor();
    EntryCursor(const EntryCursor&) = delete;
    EntryCursor& operator=(const EntryCursor&) = delete;
    bool Extract(size_t entry, std::vector<unsigned char>& out, Failure& failure);

private:
    struct Walk;
    LoadedArchive& archive_;
    std::unique_ptr<Walk> walk_;
};
