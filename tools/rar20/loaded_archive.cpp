#include "tools/rar20/loaded_archive.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <map>
#include <new>

#include "archive/archive.h"
#include "archive/walk.h"
#include "tools/rar20/input.h"
#include "tools/rar20/names.h"

void Scramble(unsigned char* bytes, size_t size, int key) {
    if (key < 0) return;
    for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<unsigned char>(bytes[i] ^ key);
}

namespace {

// The failure for a file whose `start` (descrambled with `key`) is no archive. It is described as
// the file stands, so that a key it suggests is the one to give; `start` is scrambled back.
Failure NotAnArchive(const std::string& path, int key, unsigned char* start, size_t size) {
    Scramble(start, size, key);
    return {kEntriesFailed, path + " is not a RAR archive" + (key >= 0 ? " (after --key)" : std::string()) + ": " +
                                DescribeStart(start, size)};
}

}  // namespace

bool LoadArchive(const std::string& path, int key, LoadedArchive& archive, Failure& failure) {
    archive.path = path;
    if (!archive.bytes.Map(path, kFormatLimit, failure)) return false;
    if (key >= 0 && !archive.bytes.MakeWritable()) {
        failure = {kInputUnreadable, "cannot read " + path + ": " + std::strerror(errno)};
        return false;
    }
    Scramble(archive.bytes.data(), archive.bytes.size(), key);
    if (!IndexArchive(archive.bytes.data(), static_cast<uint32_t>(archive.bytes.size()), archive.index)) {
        failure = NotAnArchive(path, key, archive.bytes.data(), archive.bytes.size());
        return false;
    }
    return true;
}

ArchiveFile::~ArchiveFile() {
    if (fd_ >= 0) close(fd_);
}

bool ArchiveFile::Open(const std::string& path, int key, ArchiveIndex& index, Failure& failure) {
    path_ = path;
    key_ = key;
    struct stat info;
    fd_ = OpenRegularFile(path, kFormatLimit, info, failure);
    if (fd_ < 0) return false;
    size_ = static_cast<uint32_t>(info.st_size);
    bool indexed = IndexArchive(*this, index);
    if (!readFailure_.reason.empty()) return (failure = readFailure_, false);
    if (!indexed) {
        uint32_t shown = std::min<uint32_t>(size_, 8);
        const unsigned char* first = Get(0, shown);
        std::vector<unsigned char> start(first, first + shown);
        failure = NotAnArchive(path, key, start.data(), start.size());
        return false;
    }
    return true;
}

const unsigned char* ArchiveFile::Get(uint32_t offset, uint32_t size) {
    // After a read failure the bytes are zeros, which no block header is made of.
    buffer_.assign(size, 0);
    std::string why;
    if (readFailure_.reason.empty() && !ReadAt(fd_, offset, buffer_.data(), size, why)) {
        // A file that shrank since it was opened is as unreadable as one with a read error.
        readFailure_ = {kInputUnreadable, "cannot read " + path_ + ": " + why};
        buffer_.assign(size, 0);
    }
    Scramble(buffer_.data(), buffer_.size(), key_);
    return buffer_.data();
}

std::string ArchiveProblem(const LoadedArchive& archive) { return archive.path + " " + archive.index.problem; }

namespace {

Failure CannotExtract(const LoadedArchive& archive, size_t entry, const std::string& why) {
    return {kEntriesFailed,
            "cannot extract " + archive.index.entries[entry].name + " from " + archive.path + ": " + why};
}

// False, with the reason, for an entry the reader would not give: an earlier entry has a name it
// takes as the same, or its name is longer than the reader reads.
bool Reachable(const LoadedArchive& archive, size_t entry, Failure& failure) {
    const std::vector<EntryHeader>& entries = archive.index.entries;
    const std::string& name = entries[entry].name;
    std::string key = ReaderKey(name);
    for (size_t earlier = 0; earlier < entry; ++earlier) {
        if (ReaderKey(entries[earlier].name) == key) {
            failure = CannotExtract(archive, entry,
                                    "the earlier entry " + entries[earlier].name + " has the same name to the reader");
            return false;
        }
    }
    if (name.size() > kMaxNameLength) {
        failure = CannotExtract(archive, entry, "its name is longer than " + std::to_string(kMaxNameLength) + " bytes");
        return false;
    }
    return true;
}

Failure Outcome(const LoadedArchive& archive, size_t entry, ExtractError error) {
    if (error == ExtractError::None) return {};
    return CannotExtract(archive, entry, ExtractErrorText(error));
}

MemoryArchive MemoryOf(LoadedArchive& archive) {
    return {archive.bytes.data(), static_cast<uint32_t>(archive.bytes.size()), 0};
}

class VisitorSink : public EntrySink {
public:
    explicit VisitorSink(EntryVisitor& visitor) : visitor_(visitor) {}
    void Write(const unsigned char* data, uint32_t size) override { visitor_.Write(data, size); }

private:
    EntryVisitor& visitor_;
};

class BufferSink : public EntrySink {
public:
    explicit BufferSink(std::vector<unsigned char>& bytes) : bytes_(bytes) {}
    void Write(const unsigned char* data, uint32_t size) override { bytes_.insert(bytes_.end(), data, data + size); }

private:
    std::vector<unsigned char>& bytes_;
};

// The index entry of each file header the walk can meet, by its offset.
std::map<uint32_t, size_t> EntriesByStart(const ArchiveIndex& index) {
    std::map<uint32_t, size_t> byStart;
    for (size_t i = 0; i < index.entries.size(); ++i) byStart.emplace(index.entries[i].blockStart, i);
    return byStart;
}

}  // namespace

bool ExtractIndexed(LoadedArchive& archive, size_t entry, Extracted& out, Failure& failure) {
    if (!Reachable(archive, entry, failure)) return false;
    MemoryArchive memory = MemoryOf(archive);
    unsigned char* data = nullptr;
    uint32_t size = 0;
    if (ExtractEntry(data, size, archive.index.entries[entry].name.c_str(), memory) != 1) {
        failure = Outcome(archive, entry, LastExtractError());
        return false;
    }
    out.data.reset(data);
    out.size = size;
    return true;
}

namespace {

// Hands one chosen entry to the visitor: refused by the visitor, refused as out of the reader's
// reach, or taken from the walk (`walk` null: the walk stopped before it, for `endReason`).
void VisitEntry(LoadedArchive& archive, size_t entry, EntryVisitor& visitor, ArchiveWalk* walk,
                ExtractError endReason) {
    if (!visitor.Begin(entry)) return;
    Failure refused;
    if (!Reachable(archive, entry, refused)) return visitor.End(entry, refused);
    if (walk == nullptr) return visitor.End(entry, Outcome(archive, entry, endReason));
    VisitorSink sink(visitor);
    visitor.End(entry, Outcome(archive, entry, walk->Take(sink)));
}

}  // namespace

void WalkChosen(LoadedArchive& archive, const std::vector<size_t>& chosen, EntryVisitor& visitor) {
    std::vector<bool> wanted(archive.index.entries.size(), false);
    size_t left = 0;
    for (size_t entry : chosen) {
        if (!wanted[entry]) ++left;
        wanted[entry] = true;
    }
    std::map<uint32_t, size_t> byStart = EntriesByStart(archive.index);
    MemoryArchive memory = MemoryOf(archive);
    ArchiveWalk walk(memory);
    WalkEntry met;
    while (left != 0 && walk.Next(met)) {
        auto found = byStart.find(met.blockStart);
        if (found == byStart.end() || !wanted[found->second]) continue;
        wanted[found->second] = false;
        --left;
        VisitEntry(archive, found->second, visitor, &walk, ExtractError::None);
    }
    // Those the walk never reached: what the reader says of a name beyond where it stopped.
    for (size_t entry = 0; entry < wanted.size() && left != 0; ++entry) {
        if (!wanted[entry]) continue;
        --left;
        VisitEntry(archive, entry, visitor, nullptr, walk.EndReason());
    }
}

struct EntryCursor::Walk {
    explicit Walk(LoadedArchive& archive)
        : memory(MemoryOf(archive)), walk(memory), byStart(EntriesByStart(archive.index)) {}
    MemoryArchive memory;
    ArchiveWalk walk;
    std::map<uint32_t, size_t> byStart;
    size_t next = 0;  // no entry before this one can be taken from the walk any more
};

EntryCursor::EntryCursor(LoadedArchive& archive) : archive_(archive) {}

EntryCursor::~EntryCursor() = default;

bool EntryCursor::Extract(size_t entry, std::vector<unsigned char>& out, Failure& failure) {
    out.clear();
    if (!Reachable(archive_, entry, failure)) return false;
    // A walk that has gone past the entry cannot come back to it: a new one starts.
    if (walk_ != nullptr && entry < walk_->next) walk_.reset();
    if (walk_ == nullptr) walk_ = std::make_unique<Walk>(archive_);
    WalkEntry met;
    while (walk_->walk.Next(met)) {
        auto found = walk_->byStart.find(met.blockStart);
        if (found == walk_->byStart.end() || found->second < entry) continue;
        if (found->second > entry) break;
        walk_->next = entry + 1;
        // Room for the whole entry at once, as far as its packed bytes could fill it.
        const FileHeader& header = *met.header;
        try {
            out.reserve(
                static_cast<size_t>(std::min<uint64_t>(header.unpSize, 260 * (8 * uint64_t{header.packSize} + 1))));
        } catch (const std::bad_alloc&) {}
        BufferSink sink(out);
        failure = Outcome(archive_, entry, walk_->walk.Take(sink));
        return failure.status == kSuccess;
    }
    walk_->next = archive_.index.entries.size();
    ExtractError why = walk_->walk.EndReason();
    failure = Outcome(archive_, entry, why == ExtractError::None ? ExtractError::NoSuchEntry : why);
    return false;
}
