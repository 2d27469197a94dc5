// The archive walked once from its first entry to its last, each entry decoded exactly once and
// handed to the caller in archive order, with the unpacker's state carried from one entry to the
// next. What it reports for an entry is what ExtractEntry gives for that entry's name (when no
// earlier entry has a name the reader takes as the same): the same bytes and the same reason.
//
// It uses the reader's one module-level record: while a walk is open, no ExtractEntry call and
// no other walk may run.
#pragma once

#include <cstdint>

#include "archive/archive.h"
#include "archive/reader.h"

// One file header as the walk meets it; valid until the walk moves on.
struct WalkEntry {
    const FileHeader* header;
    const char* name;     // zero-terminated; the first 259 bytes at most, as the reader compares it
    uint32_t blockStart;  // archive offset of the file header
};

// Where a wanted entry's bytes go, in order, in pieces as they are decoded.
class EntrySink {
public:
    virtual ~EntrySink() = default;
    virtual void Write(const unsigned char* data, uint32_t size) = 0;
};

// The stepwise walk, for a caller that pulls entries as it needs them.
class ArchiveWalk {
public:
    // Opens the walk; Next then finds nothing when the archive cannot be read (see EndReason).
    explicit ArchiveWalk(MemoryArchive& archive);
    ~ArchiveWalk();
    ArchiveWalk(const ArchiveWalk&) = delete;
    ArchiveWalk& operator=(const ArchiveWalk&) = delete;

    // Moves to the next file header, passing over the entry before unless Take ran on it (in a
    // solid archive it is decoded for the state it leaves). False when there is none.
    bool Next(WalkEntry& entry);
    // Decodes the current entry with its bytes to `sink` and returns ExtractError::None when they
    // came out whole with a matching CRC-32, else the reason. At most once per entry.
    ExtractError Take(EntrySink& sink);
    // Why there is no further entry: what ExtractEntry gives for a name the walk never reached
    // (NoSuchEntry after the last entry of a sound archive).
    ExtractError EndReason() const { return endReason_; }

private:
    void PassOver();
    bool Decode(bool wanted);

    bool open_ = false;
    bool solid_ = false;
    bool atEntry_ = false;
    bool taken_ = false;
    // In a solid archive, the failure that spoiled the state for every entry after it.
    ExtractError broken_ = ExtractError::None;
    ExtractError endReason_ = ExtractError::None;
    uint32_t outputCount_ = 0;
};

// Whether a walked entry's bytes are wanted; those that are not are only decoded when a solid
// archive needs them for the entries after them.
class WalkVisitor : public EntrySink {
public:
    virtual bool Wants(const WalkEntry& entry) = 0;
    // After a wanted entry's bytes: its status, as ArchiveWalk::Take gives it.
    virtual void Finish(const WalkEntry& entry, ExtractError status) = 0;
};

// Walks the whole archive once; returns the walk's EndReason.
ExtractError WalkEntries(MemoryArchive& archive, WalkVisitor& visitor);
