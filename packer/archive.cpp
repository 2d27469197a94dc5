// Archive layout: marker, main header, then per entry a file header and its packed data. Entries
// are packed in order; in a solid archive each compressed entry goes on from the decoder state the
// compressed entry before it left (stored entries do not touch that state).
#include <algorithm>
#include <cstring>

#include "archive/crc.h"
#include "archive/format.h"
#include "packer/entry.h"
#include "packer/packer.h"

namespace {

constexpr uint8_t kHostMsdos = 0;
// A fixed time stamp (2026-01-01 00:00, DOS format), so that packing is reproducible.
constexpr uint32_t kFileTime = (46u << 25) | (1u << 21) | (1u << 16);
constexpr uint32_t kAttrArchive = 0x20;

void Put16(std::vector<unsigned char>& out, uint32_t v) {
    out.push_back(static_cast<unsigned char>(v));
    out.push_back(static_cast<unsigned char>(v >> 8));
}

void Put32(std::vector<unsigned char>& out, uint32_t v) {
    Put16(out, v & 0xFFFF);
    Put16(out, v >> 16);
}

// HEAD_CRC: the low 16 bits of the CRC-32 of the header from HEAD_TYPE on.
void SetHeaderCrc(std::vector<unsigned char>& out, size_t start) {
    uint32_t crc = PackCrc32(out.data() + start + 2, out.size() - start - 2) & 0xFFFF;
    out[start] = static_cast<unsigned char>(crc);
    out[start + 1] = static_cast<unsigned char>(crc >> 8);
}

struct Packed {
    bool stored = true;
    std::vector<unsigned char> bytes;  // packed data of a compressed entry
    packer::EntryStream stream;        // while a compressed entry may still get trailing tables
    uint16_t flags = 0;
};

}  // namespace

uint32_t PackCrc32(const unsigned char* data, size_t size) {
    return Crc32(data, size);
}

int PackArchive(const std::vector<PackFile>& files, const PackOptions& options, std::vector<unsigned char>& archive,
                std::vector<EntryStats>* stats, std::string* error) {
    using namespace packer;
    auto fail = [&](const std::string& why) {
        if (error != nullptr) *error = why;
        return 0;
    };
    for (const PackFile& f : files) {
        if (f.name.empty() || f.name.size() > kMaxNameLength) return fail("entry name must be 1 to 259 bytes: " + f.name);
        // The reader counts an entry's bytes in a signed 32-bit value, and the match finder
        // numbers the window and the entry together in one.
        if (f.data.size() > 0x7FFFFFFFu - kWindowSize) return fail("entry too large: " + f.name);
    }
    if (options.level < kPackLevelStore || options.level > kPackLevelBest || options.chainDepth < 0 ||
        options.lzBlockSymbols < 1 || options.audioBlockBytes < 1) {
        return fail("bad packing options");
    }
    const Effort effort = EffortFor(options);
    const bool store = options.method == PackStore || options.level == kPackLevelStore;

    std::vector<Packed> packed(files.size());
    DecoderModel model{};
    ResetModel(model);
    std::vector<unsigned char> history;  // the decoder's window: the last bytes of compressed entries
    int open = -1;                        // last compressed entry, whose stream may still grow
    bool anyCompressed = false;

    for (size_t i = 0; i < files.size(); ++i) {
        const std::vector<unsigned char>& data = files[i].data;
        Packed& entry = packed[i];
        entry.flags = kAddSize | ((options.solid && anyCompressed) ? kFileSolid : 0);
        if (store) continue;

        bool solidContinue = options.solid && anyCompressed;
        bool trailingPossible = options.solid && i + 1 < files.size();
        std::vector<unsigned char> joined;
        if (solidContinue) joined = history;
        uint32_t begin = static_cast<uint32_t>(joined.size());
        joined.insert(joined.end(), data.begin(), data.end());
        uint32_t end = static_cast<uint32_t>(joined.size());
        MatchFinder finder;
        BuildMatchFinder(finder, joined.data(), end);

        std::vector<std::vector<Segment>> plans;
        if (options.method == PackLz || options.method == PackAuto) plans.push_back({{begin, end, 0}});
        if (options.method == PackAudio) {
            plans.push_back(PlanSegments(finder, begin, end, model, options, effort, false, true));
        }
        if (options.method == PackAuto && effort.tryAudio) {
            std::vector<Segment> mixed = PlanSegments(finder, begin, end, model, options, effort, true, true);
            bool audio = std::any_of(mixed.begin(), mixed.end(), [](const Segment& s) { return s.channels != 0; });
            if (audio) plans.push_back(mixed);
        }
        if (begin == end) plans.resize(1);

        bool found = false;
        size_t bestSize = 0;
        DecoderModel bestModel;
        EntryStream bestStream;
        EntryStream bestPrevious;
        for (const std::vector<Segment>& plan : plans) {
            DecoderModel trial = model;
            if (!solidContinue) ResetModel(trial);
            std::vector<Block> blocks;
            MakeBlocks(finder, plan, trial, options, effort, trailingPossible, blocks);
            EntryStream previous;
            if (open >= 0) previous = packed[static_cast<size_t>(open)].stream;
            size_t before = previous.bits.bytes.size();
            EntryStream stream;
            if (!WriteEntry(trial, open >= 0 ? &previous : nullptr, blocks, solidContinue, trailingPossible, stream)) {
                continue;
            }
            size_t size = stream.bits.bytes.size() + (previous.bits.bytes.size() - before);
            if (!found || size < bestSize) {
                found = true;
                bestSize = size;
                bestModel = trial;
                bestStream = std::move(stream);
                bestPrevious = std::move(previous);
            }
        }
        if (!found) return fail("no usable stream for " + files[i].name);
        if (options.method == PackAuto && data.size() <= bestSize) continue;

        entry.stored = false;
        model = bestModel;
        if (open >= 0) packed[static_cast<size_t>(open)].stream = std::move(bestPrevious);
        entry.stream = std::move(bestStream);
        if (options.solid) {
            if (open >= 0) {
                Packed& done = packed[static_cast<size_t>(open)];
                FinishEntry(done.stream);
                done.bytes = done.stream.bits.bytes;
            }
            open = static_cast<int>(i);
            history.insert(history.end(), data.begin(), data.end());
            if (history.size() > kWindowSize) history.erase(history.begin(), history.end() - kWindowSize);
        } else {
            entry.bytes = entry.stream.bits.bytes;
        }
        anyCompressed = true;
    }
    if (open >= 0) {
        Packed& done = packed[static_cast<size_t>(open)];
        FinishEntry(done.stream);
        done.bytes = done.stream.bits.bytes;
    }

    archive.assign(kRarMarker, kRarMarker + 7);
    size_t start = archive.size();
    Put16(archive, 0);
    archive.push_back(kMainHeaderType);
    Put16(archive, options.solid ? kMainSolid : 0);
    Put16(archive, kMainHeaderSize);
    Put16(archive, 0);
    Put32(archive, 0);
    SetHeaderCrc(archive, start);

    if (stats != nullptr) stats->clear();
    for (size_t i = 0; i < files.size(); ++i) {
        const PackFile& f = files[i];
        Packed& p = packed[i];
        const std::vector<unsigned char>& body = p.stored ? f.data : p.bytes;
        if (body.size() > 0xFFFFFFFFu) return fail("packed data too large: " + f.name);
        start = archive.size();
        Put16(archive, 0);
        archive.push_back(kFileHeaderType);
        Put16(archive, p.flags);
        Put16(archive, static_cast<uint32_t>(kFileHeaderFixedSize + f.name.size()));
        Put32(archive, static_cast<uint32_t>(body.size()));
        Put32(archive, static_cast<uint32_t>(f.data.size()));
        archive.push_back(kHostMsdos);
        Put32(archive, PackCrc32(f.data.data(), f.data.size()));
        Put32(archive, kFileTime);
        archive.push_back(kMaxUnpackVersion);
        archive.push_back(p.stored ? kMethodStored : kMethodNormal);
        Put16(archive, static_cast<uint32_t>(f.name.size()));
        Put32(archive, kAttrArchive);
        archive.insert(archive.end(), f.name.begin(), f.name.end());
        SetHeaderCrc(archive, start);
        archive.insert(archive.end(), body.begin(), body.end());
        if (stats != nullptr) {
            EntryStats s = p.stored ? EntryStats{} : p.stream.stats;
            s.name = f.name;
            s.stored = p.stored;
            s.solidFlag = (p.flags & kFileSolid) != 0;
            s.unpackedSize = static_cast<uint32_t>(f.data.size());
            s.packedSize = static_cast<uint32_t>(body.size());
            stats->push_back(s);
        }
    }
    return 1;
}
