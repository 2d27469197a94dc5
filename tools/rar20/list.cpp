// `l`: one tab-separated line per file header between a heading and the totals. The first five
// fields (name, packed size, size, method, solid mark) keep the order scripts read them in.
#include <cinttypes>
#include <cstdio>

#include "tools/rar20/commands.h"
#include "tools/rar20/dos_time.h"
#include "tools/rar20/loaded_archive.h"

namespace {

std::string Ratio(uint64_t packed, uint64_t size) {
    if (size == 0) return "0%";
    return std::to_string((packed * 100 + size / 2) / size) + "%";
}

void PrintEntry(const EntryHeader& e) {
    std::printf("%s\t%" PRIu32 "\t%" PRIu32 "\t%s\t%s\t%s\t%s\t%08" PRIX32 "\n", e.name.c_str(), e.packSize, e.unpSize,
                e.IsFolder()                ? "folder"
                : e.method == kMethodStored ? "stored"
                                            : "compressed",
                (e.headFlags & kFileSolid) != 0 ? "solid" : "-", Ratio(e.packSize, e.unpSize).c_str(),
                FormatDosTime(e.ftime).c_str(), e.fileCrc);
}

}  // namespace

int RunList(const CommandLine& line) {
    if (line.operands.size() != 1) return UsageError("l takes ARCHIVE");
    LoadedArchive archive;
    Failure failure;
    if (!LoadArchive(line.operands[0], line.key, archive, failure)) return Report(failure);
    const ArchiveIndex& index = archive.index;
    std::printf("Archive %s%s\n", archive.path.c_str(), index.solid ? " (solid)" : "");
    std::printf("Name\tPacked\tSize\tMethod\tSolid\tRatio\tModified\tCRC-32\n");
    uint64_t packed = 0;
    uint64_t size = 0;
    for (const EntryHeader& e : index.entries) {
        PrintEntry(e);
        packed += e.packSize;
        size += e.unpSize;
    }
    std::printf("%zu %s\t%" PRIu64 "\t%" PRIu64 "\t\t\t%s\n", index.entries.size(),
                index.entries.size() == 1 ? "entry" : "entries", packed, size, Ratio(packed, size).c_str());
    if (std::fflush(stdout) != 0) return Report({kOutputUnwritable, "cannot write the listing"});
    if (!index.problem.empty()) return Report({kEntriesFailed, "warning: " + ArchiveProblem(archive)});
    return kSuccess;
}
