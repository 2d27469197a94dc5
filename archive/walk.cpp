// The one-pass walk over the reader's own pieces: the block search, the entry decoding and the
// CRC-32 check are those of ExtractEntry; only the order differs. Where ExtractEntry, for the
// entry it seeks, decodes all entries before it in a solid archive, the walk has already decoded
// them, and leaves the unpacker as that would. In an archive that is not solid every entry starts
// from the state a fresh call starts from.
#include "archive/walk.h"

namespace {

void ForwardToSink(void* sink, const unsigned char* data, uint32_t count) {
    static_cast<EntrySink*>(sink)->Write(data, count);
}

}  // namespace

ArchiveWalk::ArchiveWalk(MemoryArchive& archive) {
    StartExtraction(archive);
    open_ = OpenArchive() != 0;
    if (!open_) {
        endReason_ = extractionState.error;
        return;
    }
    solid_ = (extractionState.mainHeader.headFlags & kMainSolid) != 0;
}

ArchiveWalk::~ArchiveWalk() { EndExtraction(); }

bool ArchiveWalk::Next(WalkEntry& entry) {
    ExtractionState& st = extractionState;
    if (!open_) return false;
    if (atEntry_) {
        if (!taken_) PassOver();
        st.archive->offset = st.nextBlock;
        atEntry_ = false;
    }
    HeaderSearch search = FindFileHeader();
    if (search != HeaderSearch::HeaderFound) {
        open_ = false;
        // A name beyond here would be sought past every entry before it, the spoiled one first.
        if (broken_ != ExtractError::None) {
            endReason_ = broken_;
        } else {
            endReason_ = search == HeaderSearch::SubBlock ? ExtractError::SubBlock : st.error;
        }
        return false;
    }
    atEntry_ = true;
    taken_ = false;
    entry.header = &st.fileHeader;
    entry.name = st.entryName;
    entry.blockStart = st.archive->offset - kFileHeaderFixedSize - st.fileHeader.nameSize;
    return true;
}

void ArchiveWalk::PassOver() {
    if (solid_ && broken_ == ExtractError::None) Decode(false);
}

bool ArchiveWalk::Decode(bool wanted) {
    ExtractionState& st = extractionState;
    st.outputWanted = wanted;
    st.outputCount = &outputCount_;
    outputCount_ = 0;
    if (!solid_) {
        ClearUnpackState();
        st.windowCleared = false;
    }
    if (DecodeEntry()) return true;
    if (solid_) broken_ = st.error;
    return false;
}

ExtractError ArchiveWalk::Take(EntrySink& sink) {
    ExtractionState& st = extractionState;
    if (!atEntry_ || taken_) return ExtractError::NoSuchEntry;
    taken_ = true;
    if (broken_ != ExtractError::None) return broken_;
    if (!OutputSizePossible()) {
        // The entries after it still need the state it leaves.
        PassOver();
        return ExtractError::TooLarge;
    }
    st.writeOutput = ForwardToSink;
    st.outputSink = &sink;
    ExtractError status = ExtractError::None;
    if (!Decode(true) || !CheckOutput()) status = st.error;
    st.writeOutput = nullptr;
    st.outputSink = nullptr;
    st.outputWanted = false;
    return status;
}

ExtractError WalkEntries(MemoryArchive& archive, WalkVisitor& visitor) {
    ArchiveWalk walk(archive);
    WalkEntry entry;
    while (walk.Next(entry)) {
        if (visitor.Wants(entry)) visitor.Finish(entry, walk.Take(visitor));
    }
    return walk.EndReason();
}
