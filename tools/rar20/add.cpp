// `a`: files and folders into a new or an existing archive. An existing archive keeps its other
// entries; an input replaces the entry of the same name in its place. A solid archive is packed
// again as a whole; in one that is not, the kept blocks are copied as they are.
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <map>
#include <memory>

#include "tools/rar20/archive_build.h"
#include "tools/rar20/commands.h"
#include "tools/rar20/dos_time.h"
#include "tools/rar20/folder_walk.h"
#include "tools/rar20/input.h"
#include "tools/rar20/loaded_archive.h"
#include "tools/rar20/names.h"
#include "tools/rar20/pack_sources.h"
#include "tools/rar20/progress.h"

namespace {

constexpr uint8_t kEndBlock = 0x7B;

// One block of the archive to be written: an old block, or an input.
struct Slot {
    int oldBlock = -1;
    int input = -1;
};

struct AddJob {
    std::string archivePath;
    bool exists = false;
    struct stat archiveInfo {};
    LoadedArchive old;    // held whole only when it is packed again as one solid stream
    ArchiveFile oldFile;  // where the kept blocks of one that is not are copied from
    WalkResult inputs;
    std::vector<Slot> slots;
    PackOptions options;
    bool fixedTime = false;
};

Failure Refuse(const AddJob& job, const std::string& why) {
    return {kEntriesFailed, "cannot add to " + job.archivePath + ": " + why + "; nothing written"};
}

// A failure of writing, said as the command's (false, for returning it).
bool Refuse(const AddJob& job, Failure& failure) {
    if (failure.status == kEntriesFailed) failure = Refuse(job, failure.reason);
    return false;
}

// Two inputs under names the reader takes as one would leave one of them out of reach.
bool CheckNames(const AddJob& job, Failure& failure) {
    std::map<std::string, size_t> seen;
    for (size_t i = 0; i < job.inputs.files.size(); ++i) {
        const InputFile& file = job.inputs.files[i];
        auto [at, added] = seen.emplace(ReaderKey(file.stored), i);
        if (!added) {
            const InputFile& first = job.inputs.files[at->second];
            failure = Refuse(job, first.path + " and " + file.path + " would be stored as " + first.stored + " and " +
                                      file.stored +
                                      ", which the reader takes as one name (letter case, '/', '\\' "
                                      "and '_' do not count)");
            return false;
        }
    }
    return true;
}

// Kept blocks in their order, an input in the place of the old entry it replaces, new inputs at
// the end (before an end-of-archive block).
void PlanSlots(AddJob& job) {
    std::map<std::string, int> inputByKey;
    for (size_t i = 0; i < job.inputs.files.size(); ++i) {
        inputByKey.emplace(ReaderKey(job.inputs.files[i].stored), static_cast<int>(i));
    }
    std::vector<bool> placed(job.inputs.files.size(), false);
    size_t appendAt = std::string::npos;
    for (size_t b = 0; b < job.old.index.blocks.size(); ++b) {
        const Block& block = job.old.index.blocks[b];
        if (block.entry < 0) {
            if (block.type == kEndBlock && appendAt == std::string::npos) appendAt = job.slots.size();
            job.slots.push_back({static_cast<int>(b), -1});
            continue;
        }
        auto found = inputByKey.find(ReaderKey(job.old.index.entries[static_cast<size_t>(block.entry)].name));
        if (found == inputByKey.end()) {
            job.slots.push_back({static_cast<int>(b), -1});
        } else if (!placed[static_cast<size_t>(found->second)]) {
            placed[static_cast<size_t>(found->second)] = true;
            job.slots.push_back({-1, found->second});
        }
    }
    std::vector<Slot> fresh;
    for (size_t i = 0; i < placed.size(); ++i) {
        if (!placed[i]) fresh.push_back({-1, static_cast<int>(i)});
    }
    job.slots.insert(appendAt == std::string::npos ? job.slots.end() : job.slots.begin() + static_cast<long>(appendAt),
                     fresh.begin(), fresh.end());
}

PackStamp InputStamp(const AddJob& job, const InputFile& file) {
    PackStamp stamp;
    stamp.folder = file.folder;
    stamp.own = !job.fixedTime;
    stamp.dosTime = DosTimeFrom(file.info.st_mtime);
    stamp.attributes = DosAttributesFrom(file.info.st_mode);
    return stamp;
}

PackStamp OldStamp(const EntryHeader& header) {
    PackStamp stamp;
    stamp.folder = header.IsFolder();
    stamp.own = true;
    stamp.host = header.hostOs;
    stamp.dosTime = header.ftime;
    stamp.attributes = header.attr;
    return stamp;
}

std::unique_ptr<CheckedSource> InputSource(const InputFile& file) {
    if (file.folder) return std::make_unique<EmptySource>();
    return std::make_unique<FileSource>(file.path);
}

// The failure of a source that could not give its bytes, or of the writer, or else the packer's own.
bool Packed(const AddJob& job, bool ok, const std::vector<std::unique_ptr<CheckedSource>>& sources,
            const WriterSink& sink, const std::string& error, Failure& failure) {
    if (ok) return true;
    Failure own = sink.failure();
    for (const auto& source : sources) {
        if (own.status == kSuccess) own = source->failure();
    }
    if (own.status == kSuccess) own = {kEntriesFailed, "cannot pack: " + error};
    failure = own.status == kEntriesFailed ? Refuse(job, own.reason) : own;
    return false;
}

// Every entry packed again as one solid stream, the old ones unpacked as the packer comes to them.
bool BuildSolid(AddJob& job, ArchiveWriter& out, Failure& failure) {
    EntryCursor cursor(job.old);
    std::vector<std::unique_ptr<CheckedSource>> sources;
    std::vector<PackInput> inputs;
    uint64_t total = 0;
    for (const Slot& slot : job.slots) {
        if (slot.input >= 0) {
            const InputFile& input = job.inputs.files[static_cast<size_t>(slot.input)];
            sources.push_back(InputSource(input));
            inputs.push_back({input.stored, sources.back().get(), InputStamp(job, input)});
            total += input.folder ? 0 : static_cast<uint64_t>(input.info.st_size);
            continue;
        }
        const Block& block = job.old.index.blocks[static_cast<size_t>(slot.oldBlock)];
        if (block.entry < 0) {
            failure = Refuse(job, "it holds a block of type " + std::to_string(block.type) +
                                      " that a solid archive cannot be packed again with");
            return false;
        }
        const EntryHeader& header = job.old.index.entries[static_cast<size_t>(block.entry)];
        sources.push_back(std::make_unique<EntrySource>(cursor, static_cast<size_t>(block.entry)));
        inputs.push_back({header.name, sources.back().get(), OldStamp(header)});
        total += header.unpSize;
    }
    Progress progress;
    std::string what = "packing " + std::to_string(inputs.size()) + " entries as one stream";
    job.options.progress = [&](const PackProgress& done) {
        progress.Packing(done.bytesIn, total, done.bytesOut, what);
    };
    job.options.solid = true;
    WriterSink sink(out, false);
    std::string error;
    return Packed(job, PackStream(inputs, job.options, sink, nullptr, &error) == 1, sources, sink, error, failure);
}

// New entries packed one by one after the blocks before them; the old blocks copied as they are.
bool BuildSeparate(AddJob& job, ArchiveWriter& out, Failure& failure) {
    auto append = [&](const unsigned char* data, uint32_t size) { return out.Append(data, size, failure); };
    if (job.exists && !job.oldFile.Copy(0, job.old.index.bodyStart, append, failure)) return Refuse(job, failure);
    Progress progress;
    size_t done = 0;
    for (const Slot& slot : job.slots) {
        if (slot.oldBlock >= 0) {
            const Block& block = job.old.index.blocks[static_cast<size_t>(slot.oldBlock)];
            if (!job.oldFile.Copy(block.start, block.end - block.start, append, failure)) return Refuse(job, failure);
            continue;
        }
        const InputFile& input = job.inputs.files[static_cast<size_t>(slot.input)];
        std::string what = std::to_string(++done) + "/" + std::to_string(job.inputs.files.size()) + " " + input.path;
        uint64_t size = input.folder ? 0 : static_cast<uint64_t>(input.info.st_size);
        job.options.progress = [&](const PackProgress& packed) {
            progress.Packing(packed.bytesIn, size, packed.bytesOut, what);
        };
        job.options.solid = false;
        std::vector<std::unique_ptr<CheckedSource>> sources;
        sources.push_back(InputSource(input));
        // Each entry is a one-entry archive of its own whose start is already written.
        WriterSink sink(out, out.Size() != 0);
        std::string error;
        bool packed = PackStream({{input.stored, sources.back().get(), InputStamp(job, input)}}, job.options, sink,
                                 nullptr, &error) == 1;
        if (!Packed(job, packed, sources, sink, error, failure)) return false;
    }
    return true;
}

bool LoadExisting(AddJob& job, int key, bool solid, Failure& failure) {
    if (job.archivePath == "-" || stat(job.archivePath.c_str(), &job.archiveInfo) != 0) {
        if (job.archivePath != "-" && errno != ENOENT) {
            failure = {kInputUnreadable, "cannot read " + job.archivePath + ": " + std::strerror(errno)};
            return false;
        }
        return true;
    }
    job.exists = true;
    if (!job.oldFile.Open(job.archivePath, key, job.old.index, failure)) return Refuse(job, failure);
    if (!job.old.index.problem.empty()) {
        failure = Refuse(job, "it " + job.old.index.problem);
        return false;
    }
    // Its entries are unpacked by the reader, which takes an archive in memory.
    if ((solid || job.old.index.solid) && !LoadArchive(job.archivePath, key, job.old, failure)) {
        return Refuse(job, failure);
    }
    return true;
}

}  // namespace

int RunAdd(const CommandLine& line) {
    if (line.operands.size() < 2) return UsageError("a takes ARCHIVE and at least one FILE");
    AddJob job;
    job.archivePath = line.operands[0];
    job.fixedTime = line.fixedTime;
    if (line.methodGiven) job.options.method = line.method;
    if (line.level >= 0) job.options.level = line.level;
    Failure failure;
    if (!LoadExisting(job, line.key, line.solid, failure)) return Report(failure);
    std::vector<std::string> paths(line.operands.begin() + 1, line.operands.end());
    if (!CollectInputs(paths, job.exists ? &job.archiveInfo : nullptr, job.inputs, failure)) return Report(failure);
    if (job.inputs.files.empty()) return Report(Refuse(job, "nothing is left to add"));
    if (!CheckNames(job, failure)) return Report(failure);
    PlanSlots(job);
    ArchiveWriter out(line.key);
    if (!out.Open(job.archivePath, failure)) return Report(failure);
    bool solid = line.solid || (job.exists && job.old.index.solid);
    if (!(solid ? BuildSolid(job, out, failure) : BuildSeparate(job, out, failure))) return Report(failure);
    mode_t mode = job.exists ? (job.archiveInfo.st_mode & 07777) : 0666;
    if (!out.Commit(mode, failure)) return Report(failure);
    return job.inputs.status;
}
