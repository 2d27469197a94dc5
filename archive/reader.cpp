// The archive walk: markers, main header, block search, name comparison, stored entries and
// the hand-over of compressed entries to the unpacker.
//
// Choices where the format leaves the reader free:
// - Seven leading bytes that are neither marker: the archive is rejected (no main header is
//   ever taken from bytes that were not read as one).
// - An archive that ends inside an entry's name: the search ends with NoHeader, so the call
//   fails; the comparison never sees a half-read name.
// - The bytes of `outputBuffer` that nothing wrote are 0, so a short or damaged entry shows
//   nothing of earlier memory (and its CRC-32 is computed over defined bytes).
// - The unpacker state is cleared at the start of each call, and the window before the first
//   compressed entry when that entry claims to be solid, so that such an entry decodes from
//   zeros instead of from another call's leftovers or uninitialised memory.
// - An entry whose packed stream runs out before its bytes are complete (the unpacker reports
//   it in the record it was handed) makes the call fail, whether it is the sought entry or one before it in a
//   solid archive.
// - An UNP_SIZE beyond what the entry's packed bytes could ever produce fails before the output
//   buffer is allocated, so that a damaged header cannot make the reader take and clear
//   gigabytes of memory.
#include <cstring>
#include <new>

#include "archive/reader.h"

ExtractionState extractionState;

namespace {

// Stored bytes handed to a walk's sink in pieces of this size.
constexpr uint32_t kStoredPiece = 65536;

void CopyNameForCompare(unsigned char* work, const char* name) {
    uint32_t i = 0;
    for (; i + 1 < kCompareCopySize && name[i] != 0; ++i) {
        unsigned char c = static_cast<unsigned char>(name[i]);
        if (c == '\\' || c == '/') c = '_';
        if (c >= 'a' && c <= 'z') c = static_cast<unsigned char>(c - 'a' + 'A');
        work[i] = c;
    }
    work[i] = 0;
}

// Why no 32-byte block could be read where the next one starts. Nothing left is the end of the
// archive, and so is a short block of another type (an end-of-archive block, say), which the
// walk would only pass over; anything else is a header cut short or a block size that points
// beyond the archive.
ExtractError ShortBlockReason(const MemoryArchive& archive) {
    if (archive.offset == archive.size) return ExtractError::NoSuchEntry;
    if (archive.data == nullptr || archive.offset > archive.size) return ExtractError::DamagedHeader;
    uint32_t left = archive.size - archive.offset;
    if (left < 7 || archive.data[archive.offset + 2] == kFileHeaderType) return ExtractError::DamagedHeader;
    return ExtractError::NoSuchEntry;
}

HeaderSearch DamagedBlock() {
    FailWith(ExtractError::DamagedHeader);
    return HeaderSearch::NoHeader;
}

// The likeliest cause of a CRC-32 mismatch, from what the header says about the entry.
ExtractError CrcFailureReason(const FileHeader& header, bool dataCutShort) {
    if (header.headFlags & kFileEncrypted) return ExtractError::Encrypted;
    if (header.method < kMethodStored || header.method > kMethodBest) return ExtractError::UnsupportedMethod;
    if (dataCutShort) return ExtractError::StreamEnded;
    return ExtractError::CrcMismatch;
}

int ReadPackedInput(void*, unsigned char* destination, uint32_t count) { return ReadPacked(destination, count); }

void StreamOutput(void*, const unsigned char* data, uint32_t count) {
    ExtractionState& st = extractionState;
    st.outputCrc = UpdateCrc(st.outputCrc, data, count);
    st.writeOutput(st.outputSink, data, count);
}

bool Streaming() {
    const ExtractionState& st = extractionState;
    return st.outputWanted && st.outputBuffer == nullptr && st.writeOutput != nullptr;
}

// The stored bytes of a wanted entry handed to the walk's sink: all of them or, as a copy into
// a buffer does, nothing when the archive cannot supply them all.
void StreamStoredEntry() {
    ExtractionState& st = extractionState;
    const MemoryArchive& archive = *st.archive;
    uint32_t left = st.fileHeader.packSize < st.fileHeader.unpSize ? st.fileHeader.packSize : st.fileHeader.unpSize;
    if (archive.offset > archive.size || left > archive.size - archive.offset) return;
    unsigned char piece[kStoredPiece];
    while (left != 0) {
        uint32_t read = static_cast<uint32_t>(ReadPacked(piece, left < kStoredPiece ? left : kStoredPiece));
        if (read == 0) return;
        StreamOutput(nullptr, piece, read);
        *st.outputCount += read;
        left -= read;
    }
}

// Hands a compressed entry to the unpacker; false when its packed bytes ended before its end.
bool UnpackEntry() {
    ExtractionState& st = extractionState;
    const FileHeader& header = st.fileHeader;
    UnpackIo& io = st.unpackIo;
    io.readPacked = ReadPackedInput;
    io.source = nullptr;
    io.output = st.outputWanted ? st.outputBuffer : nullptr;
    io.writeOutput = Streaming() ? StreamOutput : nullptr;
    io.sink = nullptr;
    io.outputSize = header.unpSize;
    io.outputCount = *st.outputCount;
    io.bytesLeft = static_cast<int32_t>(header.unpSize);
    io.solid = (header.headFlags & kFileSolid) != 0;
    io.window = st.unpackWindow;
    io.streamEnded = false;
    Unpack(io);
    *st.outputCount = io.outputCount;
    return !io.streamEnded;
}

// Processes the entry whose header was just found: copies or unpacks it and checks its CRC-32.
int ProcessEntry() { return DecodeEntry() && CheckOutput(); }

}  // namespace

// The decoder ends an entry at the first pass that starts beyond the packed bytes it really read,
// every pass consumes at least one bit and writes at most 260 bytes, and a stored copy writes at
// most its packed bytes; so no entry writes more than 260 bytes per packed bit plus one pass.
// Bytes beyond that would only ever be the zeros of a buffer nothing wrote into.
bool OutputSizePossible() {
    const ExtractionState& st = extractionState;
    const MemoryArchive& archive = *st.archive;
    uint64_t available = archive.offset < archive.size ? archive.size - archive.offset : 0;
    if (st.fileHeader.packSize < available) available = st.fileHeader.packSize;
    return st.fileHeader.unpSize <= 260 * (8 * available + 1);
}

int DecodeEntry() {
    ExtractionState& st = extractionState;
    const FileHeader& header = st.fileHeader;
    if (header.unpVer < kMinUnpackVersion || header.unpVer > kMaxUnpackVersion) {
        return FailWith(ExtractError::UnsupportedVersion);
    }
    st.packedLeft = header.packSize;
    st.outputCrc = 0xFFFFFFFFu;
    if (header.method == kMethodStored) {
        CopyStoredEntry();
    } else {
        // A non-solid entry has the unpacker clear the window; a first compressed entry that
        // claims to be solid finds it cleared here instead of holding whatever the heap held.
        if (!st.windowCleared && (header.headFlags & kFileSolid)) std::memset(st.unpackWindow, 0, kWindowSize);
        st.windowCleared = true;
        if (!UnpackEntry()) return FailWith(ExtractError::StreamEnded);
    }
    return 1;
}

int CheckOutput() {
    ExtractionState& st = extractionState;
    const FileHeader& header = st.fileHeader;
    if (!st.outputWanted) return 1;
    uint32_t written = *st.outputCount;
    uint32_t crc;
    if (st.outputBuffer != nullptr) {
        if (written < header.unpSize) std::memset(st.outputBuffer + written, 0, header.unpSize - written);
        crc = ~UpdateCrc(0xFFFFFFFFu, st.outputBuffer, header.unpSize);
    } else if (Streaming()) {
        // The bytes nothing wrote count as zeros, as in a buffer.
        static const unsigned char zeros[4096] = {};
        crc = st.outputCrc;
        for (uint32_t left = header.unpSize - written; left != 0;) {
            uint32_t n = left < sizeof zeros ? left : static_cast<uint32_t>(sizeof zeros);
            crc = UpdateCrc(crc, zeros, n);
            left -= n;
        }
        crc = ~crc;
    } else {
        return 1;
    }
    // Only a stored copy can come up short here: the unpacker's shortfalls are overruns.
    uint32_t storedBytes = header.packSize < header.unpSize ? header.packSize : header.unpSize;
    bool cutShort = header.method == kMethodStored && written < storedBytes;
    if (crc != header.fileCrc) return FailWith(CrcFailureReason(header, cutShort));
    return 1;
}

uint32_t ReadArchiveBytes(MemoryArchive& archive, unsigned char* destination, uint32_t length) {
    if (length == 0 || archive.data == nullptr) return 0;
    if (static_cast<uint64_t>(archive.offset) + length > archive.size) return 0;
    std::memcpy(destination, archive.data + archive.offset, length);
    archive.offset += length;
    return length;
}

int ReadPacked(unsigned char* destination, uint32_t count) {
    ExtractionState& st = extractionState;
    if (count == 0) return 0;
    if (count > st.packedLeft) count = st.packedLeft;
    if (st.archive == nullptr || st.archive->data == nullptr) return 0;
    uint32_t read = ReadArchiveBytes(*st.archive, destination, count);
    st.packedLeft -= read;
    return static_cast<int>(read);
}

int CheckMarker() {
    ExtractionState& st = extractionState;
    unsigned char marker[7];
    if (ReadArchiveBytes(*st.archive, marker, 7) == 0) return FailWith(ExtractError::NotArchive);
    if (std::memcmp(marker, kRarMarker, 7) != 0 && std::memcmp(marker, kVortaxMarker, 7) != 0) {
        return FailWith(ExtractError::NotArchive);
    }
    unsigned char bytes[kMainHeaderSize];
    if (ReadArchiveBytes(*st.archive, bytes, kMainHeaderSize) == 0) return FailWith(ExtractError::DamagedHeader);
    FillMainHeader(st.mainHeader, bytes);
    return 1;
}

HeaderSearch FindFileHeader() {
    ExtractionState& st = extractionState;
    MemoryArchive& archive = *st.archive;
    for (;;) {
        uint32_t blockStart = archive.offset;
        unsigned char bytes[kFileHeaderFixedSize];
        if (ReadArchiveBytes(archive, bytes, kFileHeaderFixedSize) == 0) {
            FailWith(ShortBlockReason(archive));
            return HeaderSearch::NoHeader;
        }
        FileHeader& header = st.fileHeader;
        FillFileHeader(header, bytes);
        if (header.headSize < 7) return DamagedBlock();
        st.nextBlock = blockStart + header.headSize;
        if (header.headFlags & kAddSize) st.nextBlock += header.packSize;
        if (static_cast<int32_t>(st.nextBlock) <= static_cast<int32_t>(blockStart)) return DamagedBlock();
        if (header.headType == kFileHeaderType) {
            if (header.nameSize > kMaxNameLength) header.nameSize = kMaxNameLength;
            if (header.nameSize > 0 &&
                ReadArchiveBytes(archive, reinterpret_cast<unsigned char*>(st.entryName), header.nameSize) == 0) {
                return DamagedBlock();
            }
            st.entryName[header.nameSize] = 0;
            return HeaderSearch::HeaderFound;
        }
        if (header.headType == kSubBlockType) return HeaderSearch::SubBlock;
        archive.offset = st.nextBlock;
    }
}

int CompareEntryNames(const char* wantedName, const char* storedName) {
    unsigned char wanted[kCompareCopySize];
    unsigned char stored[kCompareCopySize];
    CopyNameForCompare(wanted, wantedName);
    CopyNameForCompare(stored, storedName);
    for (uint32_t i = 0;; ++i) {
        if (wanted[i] != stored[i]) return wanted[i] < stored[i] ? -1 : 1;
        if (wanted[i] == 0) return 0;
    }
}

void CopyStoredEntry() {
    ExtractionState& st = extractionState;
    if (Streaming()) return StreamStoredEntry();
    if (!st.outputWanted || st.outputBuffer == nullptr) return;
    *st.outputCount = static_cast<uint32_t>(ReadPacked(st.outputBuffer, st.fileHeader.unpSize));
}

int OpenArchive() {
    ExtractionState& st = extractionState;
    st.outputWanted = false;
    st.archive->offset = 0;
    if (!CheckMarker()) return 0;
    st.unpackWindow = new (std::nothrow) unsigned char[kWindowSize];
    if (st.unpackWindow == nullptr) return FailWith(ExtractError::OutOfMemory);
    st.windowCleared = false;
    st.archive->offset += static_cast<uint32_t>(st.mainHeader.headSize) - kMainHeaderSize;
    return 1;
}

int WalkArchive() {
    ExtractionState& st = extractionState;
    if (!OpenArchive()) return 0;
    HeaderSearch search = FindFileHeader();
    while (search == HeaderSearch::HeaderFound) {
        st.outputWanted = CompareEntryNames(st.wantedName, st.entryName) == 0;
        if (st.outputWanted) {
            if (!OutputSizePossible()) return FailWith(ExtractError::TooLarge);
            st.outputBuffer = new (std::nothrow) unsigned char[st.fileHeader.unpSize];
            if (st.outputBuffer == nullptr) return FailWith(ExtractError::OutOfMemory);
            *st.outputCount = 0;
        }
        if (st.outputWanted || (st.mainHeader.headFlags & kMainSolid)) {
            if (!ProcessEntry()) return 0;
        }
        st.archive->offset = st.nextBlock;
        if (st.outputWanted) return 1;
        search = FindFileHeader();
    }
    // NoHeader: the search has recorded why.
    return search == HeaderSearch::SubBlock ? FailWith(ExtractError::SubBlock) : 0;
}

int FailWith(ExtractError error) {
    extractionState.error = error;
    return 0;
}

void StartExtraction(MemoryArchive& archive) {
    ExtractionState& st = extractionState;
    BuildCrcTable();
    ClearUnpackState();
    st.wantedName[0] = 0;
    st.archive = &archive;
    st.outputBuffer = nullptr;
    st.outputCount = nullptr;
    st.unpackWindow = nullptr;
    st.writeOutput = nullptr;
    st.outputSink = nullptr;
    st.error = ExtractError::None;
}

void EndExtraction() {
    ExtractionState& st = extractionState;
    delete[] st.unpackWindow;
    st.unpackWindow = nullptr;
    delete[] st.outputBuffer;
    st.outputBuffer = nullptr;
    st.outputCount = nullptr;
    st.writeOutput = nullptr;
    st.outputSink = nullptr;
    st.unpackIo = {};
    st.archive = nullptr;
}

int ExtractEntry(unsigned char*& outData, uint32_t& outSize, const char* entryName, MemoryArchive& archive) {
    ExtractionState& st = extractionState;
    outData = nullptr;
    outSize = 0;
    StartExtraction(archive);
    if (entryName != nullptr) {
        uint32_t i = 0;
        for (; i < kMaxNameLength && entryName[i] != 0; ++i) st.wantedName[i] = entryName[i];
        st.wantedName[i] = 0;
    }
    st.outputCount = &outSize;

    int ok = entryName != nullptr ? WalkArchive() : FailWith(ExtractError::NoName);

    if (ok) {
        outData = st.outputBuffer;
        st.outputBuffer = nullptr;
    } else {
        outSize = 0;
    }
    EndExtraction();
    return ok;
}
