#include "tools/rar20/archive_build.h"

#include "tools/rar20/archive_index.h"
#include "tools/rar20/dos_time.h"
#include "tools/rar20/pack_sources.h"

namespace {

void Put16(unsigned char* p, uint32_t v) {
    p[0] = static_cast<unsigned char>(v);
    p[1] = static_cast<unsigned char>(v >> 8);
}

void Put32(unsigned char* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<unsigned char>(v >> (8 * i));
}

// Sets the host, time and attributes of the file header at `start` and its header CRC again.
void Stamp(std::vector<unsigned char>& archive, uint32_t start, const EntryStamp& stamp) {
    unsigned char* b = archive.data() + start;
    if (!stamp.keepPacker) {
        b[15] = stamp.host;
        Put32(b + 20, stamp.dosTime);
        Put32(b + 28, stamp.attributes);
    }
    if (stamp.folder) {
        Put16(b + 3, Get16(b + 3) | kFolderFlags);
        Put32(b + 28, Get32(b + 28) | kDosFolder);
    }
    uint32_t headSize = Get16(b + 5);
    Put16(b, PackCrc32(b + 2, headSize - 2) & 0xFFFF);
}

}  // namespace

bool PackStamped(const std::vector<PackInput>& inputs, const std::vector<EntryStamp>& stamps,
                 const PackOptions& options, std::vector<unsigned char>& archive, std::string& error) {
    archive.clear();
    VectorSink sink(archive);
    if (PackStream(inputs, options, sink, nullptr, &error) != 1) return false;
    ArchiveIndex index;
    if (!IndexArchive(archive.data(), static_cast<uint32_t>(archive.size()), index) ||
        index.entries.size() != inputs.size() || !index.problem.empty()) {
        error = "the packer wrote an archive that cannot be read back";
        return false;
    }
    for (const Block& block : index.blocks) {
        if (block.entry >= 0) {
            Stamp(archive, block.start, stamps[static_cast<size_t>(block.entry)]);
        }
    }
    return true;
}

bool PackOneBlock(const PackInput& input, const EntryStamp& stamp, const PackOptions& options,
                  std::vector<unsigned char>& head, std::vector<unsigned char>& block, std::string& error) {
    std::vector<unsigned char> archive;
    if (!PackStamped({input}, {stamp}, options, archive, error)) return false;
    ArchiveIndex index;
    IndexArchive(archive.data(), static_cast<uint32_t>(archive.size()), index);
    const Block& only = index.blocks.front();
    head.assign(archive.begin(), archive.begin() + index.bodyStart);
    block.assign(archive.begin() + only.start, archive.begin() + static_cast<long>(only.end));
    return true;
}
