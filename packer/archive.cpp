// Archive layout: marker, main header, then per entry a file header and its packed data; the
// CRC-32; and PackArchive, which streams files held in memory.
#include <algorithm>
#include <cstring>

#include "archive/crc.h"
#include "archive/format.h"
#include "packer/internal.h"
#include "packer/packer.h"

namespace {

constexpr uint8_t kHostMsdos = 0;
// A fixed time stamp (2026-01-01 00:00, DOS format), so that packing is reproducible.
constexpr uint32_t kFileTime = (46u << 25) | (1u << 21) | (1u << 16);
constexpr uint32_t kAttrArchive = 0x20;
// A folder: all three dictionary bits of the header flags, and the DOS folder attribute.
constexpr uint16_t kFolderFlags = 0x00E0;
constexpr uint32_t kAttrFolder = 0x10;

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

// Packed bytes kept in memory.
class VectorSink : public PackSink {
public:
    explicit VectorSink(std::vector<unsigned char>& out) : out_(out) {}
    bool Write(const unsigned char* data, size_t size, std::string&) override {
        out_.insert(out_.end(), data, data + size);
        return true;
    }
    bool WriteAt(uint64_t offset, const unsigned char* data, size_t size, std::string&) override {
        std::memcpy(out_.data() + offset, data, size);
        return true;
    }

private:
    std::vector<unsigned char>& out_;
};

class MemorySource : public PackSource {
public:
    explicit MemorySource(const std::vector<unsigned char>& data) : data_(data) {}
    bool Read(unsigned char* buffer, size_t size, size_t& got, std::string&) override {
        got = std::min(size, data_.size() - pos_);
        if (got != 0) std::memcpy(buffer, data_.data() + pos_, got);
        pos_ += got;
        return true;
    }

private:
    const std::vector<unsigned char>& data_;
    size_t pos_ = 0;
};

}  // namespace

uint32_t PackCrc32Update(uint32_t crc, const unsigned char* data, size_t size) {
    Crc32(nullptr, 0);  // builds the tables
    crc = ~crc;
    for (size_t done = 0; done < size;) {
        uint32_t step = static_cast<uint32_t>(std::min<size_t>(size - done, 1u << 30));
        crc = UpdateCrc(crc, data + done, step);
        done += step;
    }
    return ~crc;
}

uint32_t PackCrc32(const unsigned char* data, size_t size) { return Crc32(data, size); }

namespace packer {

std::vector<unsigned char> ArchiveStart(bool solid) {
    std::vector<unsigned char> out(kRarMarker, kRarMarker + 7);
    size_t start = out.size();
    Put16(out, 0);
    out.push_back(kMainHeaderType);
    Put16(out, solid ? kMainSolid : 0);
    Put16(out, kMainHeaderSize);
    Put16(out, 0);
    Put32(out, 0);
    SetHeaderCrc(out, start);
    return out;
}

std::vector<unsigned char> FileHeader(const FileHeaderFields& f) {
    std::vector<unsigned char> out;
    Put16(out, 0);
    out.push_back(kFileHeaderType);
    const PackStamp& stamp = f.stamp;
    Put16(out, kAddSize | (f.solidFlag ? kFileSolid : 0) | (stamp.folder ? kFolderFlags : 0));
    Put16(out, static_cast<uint32_t>(kFileHeaderFixedSize + f.name.size()));
    Put32(out, f.packedSize);
    Put32(out, f.unpackedSize);
    out.push_back(stamp.own ? stamp.host : kHostMsdos);
    Put32(out, f.crc);
    Put32(out, stamp.own ? stamp.dosTime : kFileTime);
    out.push_back(kMaxUnpackVersion);
    out.push_back(f.stored ? kMethodStored : kMethodNormal);
    Put16(out, static_cast<uint32_t>(f.name.size()));
    Put32(out, (stamp.own ? stamp.attributes : kAttrArchive) | (stamp.folder ? kAttrFolder : 0));
    out.insert(out.end(), f.name.begin(), f.name.end());
    SetHeaderCrc(out, 0);
    return out;
}

}  // namespace packer

int PackArchive(const std::vector<PackFile>& files, const PackOptions& options, std::vector<unsigned char>& archive,
                std::vector<EntryStats>* stats, std::string* error) {
    std::vector<MemorySource> sources;
    sources.reserve(files.size());
    std::vector<PackInput> inputs;
    for (const PackFile& f : files) {
        sources.emplace_back(f.data);
        inputs.push_back({f.name, &sources.back()});
    }
    archive.clear();
    VectorSink sink(archive);
    return PackStream(inputs, options, sink, stats, error);
}
