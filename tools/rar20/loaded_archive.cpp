#include "tools/rar20/loaded_archive.h"

#include "archive/archive.h"
#include "tools/rar20/input.h"
#include "tools/rar20/names.h"

void Scramble(std::vector<unsigned char>& bytes, int key) {
    if (key < 0) return;
    for (unsigned char& b : bytes) b = static_cast<unsigned char>(b ^ key);
}

bool LoadArchive(const std::string& path, int key, LoadedArchive& archive, Failure& failure) {
    archive.path = path;
    if (!ReadRegularFile(path, kFormatLimit, archive.bytes, nullptr, failure)) return false;
    Scramble(archive.bytes, key);
    if (!IndexArchive(archive.bytes.data(), static_cast<uint32_t>(archive.bytes.size()), archive.index)) {
        // Described as the file stands, so that a key it suggests is the one to give.
        Scramble(archive.bytes, key);
        failure = {kEntriesFailed, path + " is not a RAR archive" + (key >= 0 ? " (after --key)" : std::string()) +
                                       ": " + DescribeStart(archive.bytes.data(), archive.bytes.size())};
        return false;
    }
    return true;
}

std::string ArchiveProblem(const LoadedArchive& archive) {
    return archive.path + " " + archive.index.problem;
}

bool ExtractIndexed(LoadedArchive& archive, size_t entry, Extracted& out, Failure& failure) {
    const std::vector<EntryHeader>& entries = archive.index.entries;
    const std::string& name = entries[entry].name;
    std::string key = ReaderKey(name);
    for (size_t earlier = 0; earlier < entry; ++earlier) {
        if (ReaderKey(entries[earlier].name) == key) {
            failure = {kEntriesFailed, "cannot extract " + name + " from " + archive.path +
                                           ": the earlier entry " + entries[earlier].name +
                                           " has the same name to the reader"};
            return false;
        }
    }
    if (name.size() > kMaxNameLength) {
        failure = {kEntriesFailed, "cannot extract " + name + " from " + archive.path + ": its name is longer than " +
                                       std::to_string(kMaxNameLength) + " bytes"};
        return false;
    }
    MemoryArchive memory{archive.bytes.data(), static_cast<uint32_t>(archive.bytes.size()), 0};
    unsigned char* data = nullptr;
    uint32_t size = 0;
    if (ExtractEntry(data, size, name.c_str(), memory) != 1) {
        failure = {kEntriesFailed, "cannot extract " + name + " from " + archive.path + ": " + ExtractErrorText(LastExtractError())};
        return false;
    }
    out.data.reset(data);
    out.size = size;
    return true;
}
