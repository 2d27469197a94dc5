#include "tools/rar20/archive_index.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

constexpr size_t kMarkerSize = sizeof kRarMarker;
const unsigned char* const markers[2] = {kRarMarker, kVortaxMarker};

bool HasMarker(const unsigned char* data, size_t size, unsigned char key) {
    if (size < kMarkerSize) return false;
    for (const unsigned char* marker : markers) {
        bool same = true;
        for (size_t i = 0; i < kMarkerSize && same; ++i) same = (data[i] ^ key) == marker[i];
        if (same) return true;
    }
    return false;
}

std::string At(uint64_t offset) { return "at offset " + std::to_string(offset); }

EntryHeader ReadEntryHeader(const unsigned char* b, uint32_t start, uint32_t nameBytes) {
    EntryHeader e;
    FillFileHeader(e, b);
    e.blockStart = start;
    const char* name = reinterpret_cast<const char*>(b + kFileHeaderFixedSize);
    e.name.assign(name, strnlen(name, nameBytes));
    return e;
}

class MemoryBytes : public ArchiveBytes {
public:
    MemoryBytes(const unsigned char* data, uint32_t size) : data_(data), size_(size) {}
    uint32_t Size() const override { return size_; }
    const unsigned char* Get(uint32_t offset, uint32_t) override { return data_ + offset; }

private:
    const unsigned char* data_;
    uint32_t size_;
};

}  // namespace

bool IndexArchive(const unsigned char* data, uint32_t size, ArchiveIndex& index) {
    MemoryBytes bytes(data, size);
    return IndexArchive(bytes, index);
}

bool IndexArchive(ArchiveBytes& bytes, ArchiveIndex& index) {
    index = ArchiveIndex{};
    const uint32_t size = bytes.Size();
    const uint32_t startSize = static_cast<uint32_t>(std::min<uint64_t>(size, kMarkerSize + kMainHeaderSize));
    const unsigned char* data = bytes.Get(0, startSize);
    if (!HasMarker(data, size, 0)) return false;
    if (size < kMarkerSize + kMainHeaderSize) {
        index.problem = "ends early, inside its main header";
        index.bodyStart = size;
        return true;
    }
    uint16_t mainFlags = Get16(data + kMarkerSize + 3);
    uint16_t mainSize = Get16(data + kMarkerSize + 5);
    index.solid = (mainFlags & kMainSolid) != 0;
    uint64_t pos = kMarkerSize + static_cast<uint64_t>(mainSize);
    index.bodyStart = static_cast<uint32_t>(pos < size ? pos : size);
    while (pos < size) {
        uint64_t left = size - pos;
        const unsigned char* b =
            bytes.Get(static_cast<uint32_t>(pos), static_cast<uint32_t>(std::min<uint64_t>(left, 7)));
        if (left < 7) {
            index.problem = "ends early: a block header is cut short " + At(pos);
            return true;
        }
        Block block;
        block.type = b[2];
        block.start = static_cast<uint32_t>(pos);
        uint16_t flags = Get16(b + 3);
        uint16_t headSize = Get16(b + 5);
        bool isFile = block.type == kFileHeaderType;
        uint32_t fixed = isFile ? kFileHeaderFixedSize : ((flags & kAddSize) != 0 ? 11 : 7);
        if (headSize < 7) {
            index.problem =
                "is damaged: the block header " + At(pos) + " gives its size as " + std::to_string(headSize);
            return true;
        }
        if (left < fixed || left < headSize) {
            index.problem = "ends early: a block header is cut short " + At(pos);
            return true;
        }
        b = bytes.Get(block.start, std::max<uint32_t>(fixed, headSize));
        uint64_t added = (flags & kAddSize) != 0 ? Get32(b + 7) : 0;
        block.end = pos + headSize + added;
        if (isFile) {
            uint32_t nameBytes = Get16(b + 26);
            if (kFileHeaderFixedSize + nameBytes > left) {
                index.problem = "ends early: a file name is cut short " + At(pos);
                return true;
            }
            b = bytes.Get(block.start, std::max<uint32_t>(headSize, kFileHeaderFixedSize + nameBytes));
            block.entry = static_cast<int>(index.entries.size());
            index.entries.push_back(ReadEntryHeader(b, block.start, nameBytes));
        }
        if (block.end > size) {
            index.problem = "ends early: the data " +
                            (isFile ? "of " + index.entries.back().name + " " : std::string("of the block ")) +
                            At(pos) + " are cut short (" + std::to_string(block.end - size) + " bytes missing)";
            return true;
        }
        index.blocks.push_back(block);
        pos = block.end;
    }
    return true;
}

std::string DescribeStart(const unsigned char* data, size_t size) {
    if (size == 0) return "it is empty";
    std::string hex;
    std::string text;
    size_t shown = size < 8 ? size : 8;
    for (size_t i = 0; i < shown; ++i) {
        char two[4];
        std::snprintf(two, sizeof two, "%s%02X", i == 0 ? "" : " ", data[i]);
        hex += two;
        text += (data[i] >= 0x20 && data[i] < 0x7F) ? static_cast<char>(data[i]) : '.';
    }
    std::string description = "it starts with " + hex + " (\"" + text + "\")";
    // An archive XORed with one byte still has its marker, only each byte changed by the key.
    for (int key = 1; key < 256; ++key) {
        if (HasMarker(data, size, static_cast<unsigned char>(key))) {
            char hint[64];
            std::snprintf(hint, sizeof hint, "; it looks scrambled with one byte: try --key 0x%02X", key);
            return description + hint;
        }
    }
    return description;
}
