// The archive packed as it is read: each entry in pieces of about 1 MiB, each piece packed after
// the 1 MiB of history the decoder's window holds, so that memory does not grow with the input.
// In a solid archive each compressed entry goes on from the decoder state the compressed entry
// before it left (stored entries do not touch that state). Per piece the smallest of the plans
// the level and the method allow is kept; whether an entry is stored is decided on its first
// piece (on the whole entry when it fits in one).
#include <algorithm>
#include <cstring>

#include "archive/format.h"
#include "packer/entry.h"
#include "packer/packer.h"

namespace packer {

namespace {

// A whole number of planning chunks, so that every piece starts on one.
constexpr uint32_t kPieceBytes = 2730 * 384;
// The reader counts an entry's bytes in a signed 32-bit value, and the match finder numbers the
// window and a piece together in one.
constexpr uint64_t kMaxEntryBytes = 0x7FFFFFFFu - kWindowSize;

// One entry's bytes, a piece at a time, with its CRC and size so far.
class EntryReader {
public:
    EntryReader(PackSource& source, const std::string& name) : source_(source), name_(name) {}

    // Fills `piece` with up to kPieceBytes bytes; `last` tells whether the entry ends with them.
    bool Next(std::vector<unsigned char>& piece, bool& last, std::string& error) {
        piece.resize(kPieceBytes);
        size_t have = 0;
        if (carried_) {
            piece[have++] = carry_;
            carried_ = false;
        }
        while (have < piece.size()) {
            size_t got = 0;
            if (!source_.Read(piece.data() + have, piece.size() - have, got, error)) return false;
            if (got == 0) break;
            have += got;
        }
        piece.resize(have);
        last = have < kPieceBytes;
        if (!last) {
            size_t got = 0;
            if (!source_.Read(&carry_, 1, got, error)) return false;
            carried_ = got == 1;
            last = !carried_;
        }
        size_ += have;
        crc_ = PackCrc32Update(crc_, piece.data(), piece.size());
        if (size_ > kMaxEntryBytes) {
            error = "entry too large: " + name_;
            return false;
        }
        return true;
    }
    uint32_t Size() const { return static_cast<uint32_t>(size_); }
    uint32_t Crc() const { return crc_; }

private:
    PackSource& source_;
    const std::string& name_;
    unsigned char carry_ = 0;
    bool carried_ = false;
    uint64_t size_ = 0;
    uint32_t crc_ = 0;
};

// The archive written front to back, with each header written again once it is complete.
class ArchiveOut {
public:
    ArchiveOut(PackSink& sink, std::string& error) : sink_(sink), error_(error) {}
    bool Write(const std::vector<unsigned char>& bytes) { return Write(bytes.data(), bytes.size()); }
    bool Write(const unsigned char* data, size_t size) {
        if (!sink_.Write(data, size, error_)) return false;
        offset_ += size;
        return true;
    }
    bool WriteAt(uint64_t offset, const std::vector<unsigned char>& bytes) {
        return sink_.WriteAt(offset, bytes.data(), bytes.size(), error_);
    }
    uint64_t Offset() const { return offset_; }

private:
    PackSink& sink_;
    std::string& error_;
    uint64_t offset_ = 0;
};

// An entry whose header waits for its sizes and CRC.
struct PendingEntry {
    FileHeaderFields fields;
    uint64_t headerOffset = 0;
    uint64_t dataOffset = 0;
    size_t index = 0;
};

// One piece packed every way the plans allow, the smallest kept.
struct PieceResult {
    DecoderModel model;
    EntryStream stream;
    EntryStream previous;
    std::vector<Token> carry;  // LZ symbols held back for the next piece
    uint64_t size = 0;         // bytes written, and an estimate of the symbols held back
};

uint64_t HeldBytes(const std::vector<Token>& carry) {
    if (carry.empty()) return 0;
    Block block;
    block.tokens = carry;
    BuildBlockLengths(block);
    return BlockSymbolBits(block, block.lengths) / 8;
}

std::vector<std::vector<Segment>> Plans(Piece& piece, const DecoderModel& model, const PackOptions& options,
                                        const Effort& effort) {
    std::vector<std::vector<Segment>> plans;
    const std::vector<Segment> lzOnly{{piece.begin, piece.end, 0}};
    if (options.method == PackAudio) {
        plans.push_back(PlanSegments(piece, model, options, effort, false, true));
    } else if (options.method == PackLz || piece.begin == piece.end) {
        plans.push_back(lzOnly);
    }
    if (options.method != PackAuto || piece.begin == piece.end) return plans;
    // Where every probe finds audio the LZ parse of the whole piece is not made to compare with.
    bool audioFirst = false;
    if (effort.audio == AudioSearch::kWhenSure || effort.audio == AudioSearch::kProbed) {
        ProbeAudio(piece, effort.audio == AudioSearch::kWhenSure);
        audioFirst = piece.allAudio;
    }
    if (!audioFirst) plans.push_back(lzOnly);
    if (audioFirst || effort.audio == AudioSearch::kProbed || effort.audio == AudioSearch::kEverywhere) {
        std::vector<Segment> mixed = PlanSegments(piece, model, options, effort, true, true);
        bool audio = std::any_of(mixed.begin(), mixed.end(), [](const Segment& s) { return s.channels != 0; });
        if (audio) plans.push_back(mixed);
    }
    if (plans.empty()) plans.push_back(lzOnly);
    return plans;
}

bool PackPiece(Piece& piece, const DecoderModel& model, const EntryStream& stream, const EntryStream* previous,
               const std::vector<Token>& carry, bool firstPiece, bool lastPiece, bool solidContinue,
               bool trailingPossible, const PackOptions& options, const Effort& effort, PieceResult& best) {
    bool found = false;
    for (const std::vector<Segment>& plan : Plans(piece, model, options, effort)) {
        PieceResult trial;
        trial.model = model;
        trial.carry = carry;
        std::vector<Block> blocks;
        MakeBlocks(piece, plan, trial.model, options, effort, !lastPiece || trailingPossible, !lastPiece, trial.carry,
                   blocks);
        trial.stream = stream;
        if (previous != nullptr) trial.previous = *previous;
        if (!WritePiece(trial.model, previous != nullptr ? &trial.previous : nullptr, blocks, firstPiece, solidContinue,
                        trailingPossible, trial.stream)) {
            continue;
        }
        trial.size = (trial.stream.bits.TotalBytes() - stream.bits.TotalBytes()) +
                     (previous != nullptr ? trial.previous.bits.TotalBytes() - previous->bits.TotalBytes() : 0) +
                     HeldBytes(trial.carry);
        if (!found || trial.size < best.size) {
            found = true;
            best = std::move(trial);
        }
    }
    return found;
}

class Packer {
public:
    Packer(const std::vector<PackInput>& inputs, const PackOptions& options, PackSink& sink, std::string& error)
        : inputs_(inputs), options_(options), effort_(EffortFor(options)), out_(sink, error), error_(error) {
        ResetModel(model_);
        records_.resize(inputs.size());
    }

    bool Run() {
        if (!out_.Write(ArchiveStart(options_.solid))) return false;
        for (size_t i = 0; i < inputs_.size(); ++i) {
            if (!PackEntry(i)) return false;
        }
        return CloseOpen();
    }

    std::vector<EntryStats>& Records() { return records_; }

private:
    bool Fail(const std::string& why) {
        error_ = why;
        return false;
    }

    void Report() {
        if (options_.progress) options_.progress(PackProgress{bytesIn_, out_.Offset()});
    }

    bool StartEntry(PendingEntry& entry, size_t index, bool stored) {
        entry.fields.name = inputs_[index].name;
        entry.fields.stamp = inputs_[index].stamp;
        entry.fields.solidFlag = options_.solid && anyCompressed_;
        entry.fields.stored = stored;
        entry.index = index;
        entry.headerOffset = out_.Offset();
        if (!out_.Write(FileHeader(entry.fields))) return false;
        entry.dataOffset = out_.Offset();
        return true;
    }

    bool FinishHeader(PendingEntry& entry, const EntryReader& reader, EntryStats stats) {
        return FinishHeader(entry, reader.Size(), reader.Crc(), std::move(stats));
    }

    bool FinishHeader(PendingEntry& entry, uint32_t size, uint32_t crc, EntryStats stats) {
        uint64_t packed = out_.Offset() - entry.dataOffset;
        if (packed > 0xFFFFFFFFu) return Fail("packed data too large: " + entry.fields.name);
        entry.fields.packedSize = static_cast<uint32_t>(packed);
        entry.fields.unpackedSize = size;
        entry.fields.crc = crc;
        stats.name = entry.fields.name;
        stats.stored = entry.fields.stored;
        stats.solidFlag = entry.fields.solidFlag;
        stats.unpackedSize = entry.fields.unpackedSize;
        stats.packedSize = entry.fields.packedSize;
        records_[entry.index] = stats;
        return out_.WriteAt(entry.headerOffset, FileHeader(entry.fields));
    }

    // The last compressed entry, when it may still get the tables of the next one.
    bool CloseOpen() {
        if (!open_) return true;
        open_ = false;
        FinishEntry(openStream_);
        if (!out_.Write(openStream_.bits.bytes)) return false;
        return FinishHeader(openEntry_, openSize_, openCrc_, openStream_.stats);
    }

    bool WriteStored(size_t index, EntryReader& reader, std::vector<unsigned char>& piece, bool last) {
        if (!CloseOpen()) return false;
        PendingEntry entry;
        if (!StartEntry(entry, index, true)) return false;
        for (;;) {
            if (!out_.Write(piece)) return false;
            bytesIn_ += piece.size();
            Report();
            if (last) break;
            if (!reader.Next(piece, last, error_)) return false;
        }
        return FinishHeader(entry, reader, EntryStats{});
    }

    // The history followed by `piece`, its matches found with the level's effort.
    // With `slide` the history is the end of the buffer before, whose chains (or tables) are kept.
    void MakePiece(const std::vector<unsigned char>& history, const std::vector<unsigned char>& piece, bool slide) {
        uint32_t shift = static_cast<uint32_t>(buffer_.size() - history.size());
        buffer_.assign(history.begin(), history.end());
        buffer_.insert(buffer_.end(), piece.begin(), piece.end());
        piece_.begin = static_cast<uint32_t>(history.size());
        piece_.end = static_cast<uint32_t>(buffer_.size());
        piece_.parsed = false;
        piece_.probed = false;
        // The lazy parse asks for each position about once; more parses follow when it only teaches
        // prices or when audio plans are made.
        bool keepMatches = effort_.optimalRounds > 0 || effort_.audio == AudioSearch::kProbed ||
                           effort_.audio == AudioSearch::kEverywhere || options_.method == PackAudio;
        if (effort_.parse == Parse::kFast) {
            piece_.finder.data = buffer_.data();
            piece_.finder.size = piece_.end;
            if (slide) {
                SlideFastFinder(piece_.fast, shift);
            } else {
                ClearFastFinder(piece_.fast, piece_.end);
                FillFastFinder(piece_.fast, buffer_.data(), piece_.begin, piece_.end);
            }
        } else if (slide) {
            SlideMatchFinder(piece_.finder, buffer_.data(), piece_.end, shift, piece_.begin, keepMatches);
        } else {
            BuildMatchFinder(piece_.finder, buffer_.data(), piece_.end, piece_.begin, std::max(effort_.chainDepth, 1),
                             effort_.hashBytes, keepMatches, effort_.tree);
        }
    }

    // A tree is costly to build over a whole window: a solid entry whose history the buffer still
    // ends with goes on from the tree as it stands.
    static bool EndsWith(const std::vector<unsigned char>& buffer, const std::vector<unsigned char>& history) {
        return !history.empty() && buffer.size() >= history.size() &&
               std::equal(history.begin(), history.end(), buffer.end() - static_cast<long>(history.size()));
    }

    static void KeepWindow(std::vector<unsigned char>& history, const std::vector<unsigned char>& buffer) {
        size_t keep = std::min<size_t>(buffer.size(), kWindowSize);
        history.assign(buffer.end() - static_cast<long>(keep), buffer.end());
    }

    bool PackEntry(size_t index) {
        EntryReader reader(*inputs_[index].source, inputs_[index].name);
        std::vector<unsigned char> piece;
        bool last = false;
        if (!reader.Next(piece, last, error_)) return false;
        bool store = options_.method == PackStore || options_.level == kPackLevelStore;
        if (store) return WriteStored(index, reader, piece, last);

        bool solidContinue = options_.solid && anyCompressed_;
        bool trailingPossible = options_.solid && index + 1 < inputs_.size();
        std::vector<unsigned char> window;
        if (solidContinue) window = history_;
        DecoderModel start = model_;
        if (!solidContinue) ResetModel(start);
        MakePiece(window, piece, effort_.tree && EndsWith(buffer_, window));
        EntryStream stream;
        PieceResult best;
        std::vector<Token> carry;
        if (!PackPiece(piece_, start, stream, open_ ? &openStream_ : nullptr, carry, true, last, solidContinue,
                       trailingPossible, options_, effort_, best)) {
            if (options_.method != PackAuto) return Fail("no usable stream for " + inputs_[index].name);
            return WriteStored(index, reader, piece, last);
        }
        if (options_.method == PackAuto && piece.size() <= best.size) return WriteStored(index, reader, piece, last);

        if (open_) openStream_ = std::move(best.previous);
        if (!CloseOpen()) return false;
        PendingEntry entry;
        if (!StartEntry(entry, index, false)) return false;
        model_ = best.model;
        stream = std::move(best.stream);
        carry = std::move(best.carry);
        std::vector<unsigned char> out;
        for (;;) {
            out.clear();
            stream.bits.HandOn(out);
            if (!out_.Write(out)) return false;
            bytesIn_ += piece.size();
            Report();
            KeepWindow(window, buffer_);
            if (last) break;
            if (!reader.Next(piece, last, error_)) return false;
            MakePiece(window, piece, true);
            if (!PackPiece(piece_, model_, stream, nullptr, carry, false, last, solidContinue, trailingPossible,
                           options_, effort_, best)) {
                return Fail("no usable stream for " + inputs_[index].name);
            }
            model_ = best.model;
            stream = std::move(best.stream);
            carry = std::move(best.carry);
        }
        anyCompressed_ = true;
        if (options_.solid) history_ = window;
        if (options_.solid && index + 1 < inputs_.size()) {
            open_ = true;
            openEntry_ = entry;
            openStream_ = std::move(stream);
            openSize_ = reader.Size();
            openCrc_ = reader.Crc();
            return true;
        }
        FinishEntry(stream);
        if (!out_.Write(stream.bits.bytes)) return false;
        return FinishHeader(entry, reader, stream.stats);
    }

    const std::vector<PackInput>& inputs_;
    const PackOptions& options_;
    const Effort effort_;
    ArchiveOut out_;
    std::string& error_;
    std::vector<EntryStats> records_;
    DecoderModel model_{};
    std::vector<unsigned char> history_;  // the decoder's window after the compressed entries so far
    bool anyCompressed_ = false;
    bool open_ = false;
    PendingEntry openEntry_;
    EntryStream openStream_;
    uint32_t openSize_ = 0;
    uint32_t openCrc_ = 0;
    std::vector<unsigned char> buffer_;
    Piece piece_;
    uint64_t bytesIn_ = 0;
};

}  // namespace

}  // namespace packer

int PackStream(const std::vector<PackInput>& inputs, const PackOptions& options, PackSink& sink,
               std::vector<EntryStats>* stats, std::string* error) {
    using namespace packer;
    std::string why;
    auto fail = [&](const std::string& reason) {
        if (error != nullptr) *error = reason;
        return 0;
    };
    for (const PackInput& input : inputs) {
        if (input.name.empty() || input.name.size() > kMaxNameLength) {
            return fail("entry name must be 1 to 259 bytes: " + input.name);
        }
        if (input.source == nullptr) return fail("no source for " + input.name);
    }
    if (options.level < kPackLevelStore || options.level > kPackLevelBest || options.chainDepth < 0 ||
        options.lzBlockSymbols < 1) {
        return fail("bad packing options");
    }
    Packer packer(inputs, options, sink, why);
    if (!packer.Run()) return fail(why);
    if (stats != nullptr) *stats = std::move(packer.Records());
    return 1;
}
