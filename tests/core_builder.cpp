#include "tests/core_builder.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <stdexcept>

namespace core_test {

uint32_t Crc32(const Bytes& data) {
    uint32_t crc = 0xFFFFFFFFu;
    for (unsigned char b : data) {
        crc ^= b;
        for (int i = 0; i < 8; ++i) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1)));
    }
    return ~crc;
}

Bytes BytesOf(const std::string& text) { return Bytes(text.begin(), text.end()); }

void BitWriter::Put(uint32_t value, uint32_t bits) {
    for (uint32_t i = bits; i-- > 0;) {
        if (bitCount_ % 8 == 0) bytes_.push_back(0);
        if ((value >> i) & 1) bytes_.back() |= static_cast<unsigned char>(0x80 >> (bitCount_ % 8));
        ++bitCount_;
    }
}

CanonicalCode::CanonicalCode(std::vector<uint8_t> codeLengths)
    : lengths(std::move(codeLengths)), codes(lengths.size()) {
    uint32_t code = 0;
    for (uint32_t length = 1; length <= 15; ++length) {
        for (size_t s = 0; s < lengths.size(); ++s) {
            if (lengths[s] == length) codes[s] = code++;
        }
        code <<= 1;
    }
}

void CanonicalCode::Put(BitWriter& out, uint32_t symbol) const {
    if (symbol >= lengths.size() || lengths[symbol] == 0) throw std::logic_error("symbol without a code");
    out.Put(codes[symbol], lengths[symbol]);
}

void StreamWriter::TableBlock(bool audio, bool keep, uint32_t channels, const std::vector<uint8_t>& bitLengths,
                              const std::vector<std::pair<uint32_t, uint32_t>>& symbols) {
    bits.Put(audio ? 1 : 0, 1);
    bits.Put(keep ? 1 : 0, 1);
    if (audio) bits.Put(channels - 1, 2);
    for (uint8_t length : bitLengths) bits.Put(length, 4);
    CanonicalCode code(bitLengths);
    for (auto [symbol, extra] : symbols) {
        code.Put(bits, symbol);
        if (symbol == 16) bits.Put(extra, 2);
        if (symbol == 17) bits.Put(extra, 3);
        if (symbol == 18) bits.Put(extra, 7);
    }
}

namespace {
std::vector<std::pair<uint32_t, uint32_t>> Absolute(const std::vector<uint8_t>& lengths) {
    std::vector<std::pair<uint32_t, uint32_t>> symbols;
    for (uint8_t length : lengths) symbols.emplace_back(length, 0);
    return symbols;
}
}  // namespace

void StreamWriter::LzTables() {
    std::vector<uint8_t> lengths;
    lengths.insert(lengths.end(), 298, 9);
    lengths.insert(lengths.end(), 48, 6);
    lengths.insert(lengths.end(), 28, 5);
    TableBlock(false, false, 0, std::vector<uint8_t>(19, 5), Absolute(lengths));
}

void StreamWriter::AudioTables(uint32_t channels) { AudioTables(channels, std::vector<uint8_t>(257 * channels, 9)); }

void StreamWriter::AudioTables(uint32_t channels, const std::vector<uint8_t>& lengths) {
    TableBlock(true, false, channels, std::vector<uint8_t>(19, 5), Absolute(lengths));
}

void StreamWriter::Match(uint32_t lengthCode, uint32_t lengthExtra, uint32_t distanceCode, uint32_t distanceExtra) {
    static const uint8_t lengthBitCounts[28] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2,
                                                2, 2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5};
    Main(270 + lengthCode);
    if (lengthBitCounts[lengthCode]) bits.Put(lengthExtra, lengthBitCounts[lengthCode]);
    bits.Put(distanceCode, 6);
    uint32_t distanceBitCount = distanceCode < 4 ? 0 : distanceCode < 36 ? (distanceCode - 2) / 2 : 16;
    if (distanceBitCount) bits.Put(distanceExtra, distanceBitCount);
}

void StreamWriter::LongMatch(uint32_t length, uint32_t distance) {
    // Bases as the format defines them, derived here from the bit counts.
    uint32_t lengthBase[28], lengthBitCount[28], distanceBase[48], distanceBitCount[48];
    for (uint32_t k = 0; k < 28; ++k) {
        lengthBitCount[k] = k < 8 ? 0 : (k - 4) / 4;
        lengthBase[k] = k == 0 ? 0 : lengthBase[k - 1] + (1u << lengthBitCount[k - 1]);
    }
    for (uint32_t k = 0; k < 48; ++k) {
        distanceBitCount[k] = k < 4 ? 0 : k < 36 ? (k - 2) / 2 : 16;
        distanceBase[k] = k == 0 ? 0 : distanceBase[k - 1] + (1u << distanceBitCount[k - 1]);
    }
    uint32_t lc = 27;
    while (lengthBase[lc] + 3 > length) --lc;
    uint32_t dc = 47;
    while (distanceBase[dc] + 1 > distance) --dc;
    Match(lc, length - 3 - lengthBase[lc], dc, distance - 1 - distanceBase[dc]);
}

void StreamWriter::ShortMatch(uint32_t k, uint32_t extra) {
    static const uint8_t shortBitCounts[8] = {2, 2, 3, 4, 5, 6, 6, 6};
    Main(261 + k);
    bits.Put(extra, shortBitCounts[k]);
}

void StreamWriter::RecentMatch(uint32_t which, uint32_t lengthCode, uint32_t lengthExtra) {
    static const uint8_t lengthBitCounts[28] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2,
                                                2, 2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5};
    Main(256 + which);
    bits.Put(lengthCode, 5);
    if (lengthBitCounts[lengthCode]) bits.Put(lengthExtra, lengthBitCounts[lengthCode]);
}

void LzModel::Literal(unsigned char b) {
    w.Literal(b);
    out.push_back(b);
}

void LzModel::Copy(uint32_t length, uint32_t distance) {
    for (uint32_t k = 0; k < length; ++k) {
        size_t i = out.size();
        // Distance 0 copies a byte onto itself, like the full window distance.
        uint32_t d = distance == 0 ? 0x100000 : distance;
        out.push_back(i >= d ? out[i - d] : 0);
    }
}

void LzModel::Match(uint32_t length, uint32_t distance) {
    uint32_t bonus = (distance >= 0x2000) + (distance >= 0x40000);
    w.LongMatch(length - bonus, distance);
    Copy(length, distance);
}

Entry StoredEntry(const std::string& name, const Bytes& data) {
    Entry entry;
    entry.name = name;
    entry.packed = data;
    entry.unpSize = static_cast<uint32_t>(data.size());
    entry.fileCrc = Crc32(data);
    return entry;
}

Entry PackedEntry(const std::string& name, const Bytes& packed, const Bytes& data, bool solid) {
    Entry entry = StoredEntry(name, data);
    entry.packed = packed;
    entry.method = 0x33;
    if (solid) entry.flags |= 0x10;
    return entry;
}

void Append(Bytes& to, const Bytes& from) { to.insert(to.end(), from.begin(), from.end()); }

namespace {
void Put16(Bytes& b, uint32_t v) {
    b.push_back(static_cast<unsigned char>(v));
    b.push_back(static_cast<unsigned char>(v >> 8));
}
void Put32(Bytes& b, uint32_t v) {
    Put16(b, v & 0xFFFF);
    Put16(b, v >> 16);
}
}  // namespace

Bytes RarMarker() { return {0x52, 0x61, 0x72, 0x21, 0x1A, 0x07, 0x00}; }

Bytes MainHeaderBytes(uint16_t flags, uint16_t headSize) {
    Bytes b;
    Put16(b, 0x1234);
    b.push_back(0x73);
    Put16(b, flags);
    Put16(b, headSize);
    Put16(b, 0);
    Put32(b, 0);
    return b;
}

Bytes FileHeaderBytes(const Entry& entry) {
    uint32_t nameSize =
        entry.nameSizeOverride != 0xFFFF ? entry.nameSizeOverride : static_cast<uint32_t>(entry.name.size());
    Bytes b;
    Put16(b, 0xBEEF);
    b.push_back(0x74);
    Put16(b, entry.flags);
    Put16(b, 32 + static_cast<uint32_t>(entry.name.size()) + entry.extraHeaderBytes);
    Put32(b, static_cast<uint32_t>(entry.packed.size()));
    Put32(b, entry.unpSize);
    b.push_back(2);
    Put32(b, entry.fileCrc);
    Put32(b, 0x5A5A5A5A);
    b.push_back(entry.unpVer);
    b.push_back(entry.method);
    Put16(b, nameSize);
    Put32(b, 0x20);
    Append(b, BytesOf(entry.name));
    b.insert(b.end(), entry.extraHeaderBytes, 0xEE);
    return b;
}

Bytes OtherBlock(uint8_t type, uint16_t extra, const Bytes& addedData, bool withAddSizeFlag) {
    Bytes b;
    Put16(b, 0);
    b.push_back(type);
    Put16(b, withAddSizeFlag ? 0x8000 : 0);
    uint16_t headSize = static_cast<uint16_t>(7 + (withAddSizeFlag ? 4 : 0) + extra);
    Put16(b, headSize);
    if (withAddSizeFlag) Put32(b, static_cast<uint32_t>(addedData.size()));
    b.insert(b.end(), extra, 0);
    Append(b, addedData);
    return b;
}

Bytes Archive(const std::vector<Entry>& entries, uint16_t mainFlags) {
    Bytes archive = RarMarker();
    Append(archive, MainHeaderBytes(mainFlags));
    for (const Entry& entry : entries) {
        Append(archive, FileHeaderBytes(entry));
        Append(archive, entry.packed);
    }
    return archive;
}

Extraction Extract(const Bytes& archive, const std::string& name) {
    // An exact-size heap block, so that any read past the end is seen by the address sanitizer.
    std::unique_ptr<unsigned char[]> copy(new unsigned char[archive.size() + (archive.empty() ? 1 : 0)]);
    if (!archive.empty()) std::memcpy(copy.get(), archive.data(), archive.size());
    MemoryArchive memory{copy.get(), static_cast<uint32_t>(archive.size()), 12345};
    unsigned char* out = reinterpret_cast<unsigned char*>(&memory);  // anything but null
    uint32_t size = 777;
    Extraction result;
    result.result = ExtractEntry(out, size, name.c_str(), memory);
    result.reason = LastExtractError();
    result.dataNull = out == nullptr;
    result.size = size;
    if (out != nullptr) {
        result.data.assign(out, out + size);
        delete[] out;
    }
    if (archive.size() && std::memcmp(copy.get(), archive.data(), archive.size()) != 0) {
        throw std::logic_error("the reader changed the archive bytes");
    }
    return result;
}

}  // namespace core_test

#include "unpack/unpack.h"

namespace core_test {

namespace {

// Packed bytes handed straight from memory, as a reader hands an entry's packed bytes.
struct MemorySource {
    Bytes bytes;
    size_t next = 0;
};

int ReadFromMemory(void* source, unsigned char* destination, uint32_t count) {
    MemorySource& m = *static_cast<MemorySource*>(source);
    size_t n = std::min<size_t>(count, m.bytes.size() - m.next);
    if (n > 0) std::memcpy(destination, m.bytes.data() + m.next, n);
    m.next += n;
    return static_cast<int>(n);
}

MemorySource fedSource;
UnpackIo fedIo;

}  // namespace

UnpackHarness::UnpackHarness() : window_(0x100000, 0xCC) { ClearUnpackState(); }

UnpackHarness::~UnpackHarness() = default;

void UnpackHarness::Run(const Bytes& packed, uint32_t unpSize, bool solid, bool wanted) {
    MemorySource source{packed, 0};
    output_.assign(wanted ? unpSize : 0, 0);
    if (wanted) outputCount = 0;
    UnpackIo io{};
    io.readPacked = ReadFromMemory;
    io.source = &source;
    io.output = wanted ? output_.data() : nullptr;
    io.outputSize = unpSize;
    io.outputCount = outputCount;
    io.bytesLeft = static_cast<int32_t>(unpSize);
    io.solid = solid;
    io.window = window_.data();
    Unpack(io);
    outputCount = io.outputCount;
    bytesLeftAfter = io.bytesLeft;
    streamEnded = io.streamEnded;
}

void SetInput(const Bytes& packed) {
    fedSource = MemorySource{packed, 0};
    fedIo = UnpackIo{};
    fedIo.readPacked = ReadFromMemory;
    fedIo.source = &fedSource;
    unpackState.io = &fedIo;
}

void FeedInput(const Bytes& packed) {
    ClearUnpackState();
    SetInput(packed);
    RefillInput(true);
}

uint64_t BitPosition() { return static_cast<uint64_t>(unpackState.inputPos) * 8 + unpackState.bitOffset; }

}  // namespace core_test
