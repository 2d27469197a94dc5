// `x`, `p` and `t`: entries out of an archive, to named files, under a folder with their stored
// paths, to standard output, or only checked.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "tools/rar20/commands.h"
#include "tools/rar20/dos_time.h"
#include "tools/rar20/loaded_archive.h"
#include "tools/rar20/names.h"
#include "tools/rar20/output.h"
#include "tools/rar20/safe_folder.h"

namespace {

// The entry the reader finds under `name`: the first whose name it takes as equal.
int FindEntry(const ArchiveIndex& index, const std::string& name) {
    std::string key = ReaderKey(name);
    for (size_t i = 0; i < index.entries.size(); ++i) {
        if (ReaderKey(index.entries[i].name) == key) return static_cast<int>(i);
    }
    return -1;
}

Failure NoSuchEntry(const LoadedArchive& archive, const std::string& name) {
    std::string reason = "no entry " + name + " in " + archive.path;
    if (!archive.index.problem.empty()) reason += "; " + ArchiveProblem(archive);
    return {kEntriesFailed, reason};
}

// The entries named on the command line, or all of them; a name without an entry is a failure.
int SelectEntries(const LoadedArchive& archive, const std::vector<std::string>& names, std::vector<size_t>& chosen) {
    int status = kSuccess;
    if (names.empty()) {
        for (size_t i = 0; i < archive.index.entries.size(); ++i) chosen.push_back(i);
        return status;
    }
    for (const std::string& name : names) {
        int found = FindEntry(archive.index, name);
        if (found < 0) {
            status = Worse(status, Report(NoSuchEntry(archive, name)));
        } else if (std::find(chosen.begin(), chosen.end(), static_cast<size_t>(found)) == chosen.end()) {
            chosen.push_back(static_cast<size_t>(found));
        }
    }
    return status;
}

bool WriteWhole(OutputFile& out, const Extracted& entry, mode_t mode, const time_t* modified, Failure& failure) {
    return out.Write(entry.data.get(), entry.size, failure) && out.Commit(mode, modified, failure);
}

// One entry to a path the user gave (or "-"), as the first form of `x` has always done it.
int ExtractToPath(LoadedArchive& archive, const std::string& name, const std::string& outPath) {
    if (name.size() > kMaxNameLength) {
        return Report({kEntriesFailed, "the reader looks up names of at most " + std::to_string(kMaxNameLength) + " bytes"});
    }
    int found = FindEntry(archive.index, name);
    if (found < 0) return Report(NoSuchEntry(archive, name));
    const std::string& first = archive.index.entries[static_cast<size_t>(found)].name;
    if (first != name) {
        // The reader would give the first entry, not the one of exactly that name further on.
        for (const EntryHeader& other : archive.index.entries) {
            if (other.name == name) {
                return Report({kEntriesFailed, "cannot extract " + name + " from " + archive.path + ": the earlier entry " +
                                                   first + " has the same name to the reader"});
            }
        }
    }
    Extracted entry;
    Failure failure;
    if (!ExtractIndexed(archive, static_cast<size_t>(found), entry, failure)) return Report(failure);
    OutputFile out;
    if (!out.OpenPath(outPath, failure) || !WriteWhole(out, entry, 0666, nullptr, failure)) return Report(failure);
    return kSuccess;
}

int ExtractUnder(LoadedArchive& archive, int rootFd, const std::string& root, size_t index) {
    const EntryHeader& header = archive.index.entries[index];
    std::vector<std::string> parts;
    std::string why;
    if (!RelativeParts(header.name, parts, why)) {
        return Report({kEntriesFailed, "refusing to extract " + header.name + ": " + why});
    }
    // A folder entry is only its folders: all of its parts are made, none is a file.
    if (header.IsFolder()) parts.emplace_back();
    Failure failure;
    int folderFd = OpenParentFolder(rootFd, root, parts, failure);
    if (folderFd < 0) {
        if (failure.status == kEntriesFailed) failure.reason = "refusing to extract " + header.name + ": " + failure.reason;
        return Report(failure);
    }
    if (header.IsFolder()) {
        close(folderFd);
        return kSuccess;
    }
    Extracted entry;
    OutputFile out;
    time_t modified = 0;
    bool timed = TimeFromDos(header.dosTime, modified);
    std::string shown = root;
    for (const std::string& part : parts) shown += "/" + part;
    bool done = ExtractIndexed(archive, index, entry, failure) && out.Open(folderFd, parts.back(), shown, failure) &&
                WriteWhole(out, entry, ModeFromStored(header.host, header.attributes), timed ? &modified : nullptr,
                           failure);
    close(folderFd);
    return done ? kSuccess : Report(failure);
}

int OpenRoot(const std::string& root, int& rootFd) {
    // The folder itself is the user's choice: it is made when missing and may be a link.
    std::string made;
    for (size_t slash = root.find('/', 1); ; slash = root.find('/', slash + 1)) {
        made = root.substr(0, slash);
        if (!made.empty() && mkdir(made.c_str(), 0777) != 0 && errno != EEXIST) {
            return Report({kOutputUnwritable, "cannot make the folder " + made + ": " + std::strerror(errno)});
        }
        if (slash == std::string::npos) break;
    }
    rootFd = open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (rootFd < 0) return Report({kOutputUnwritable, "cannot open the folder " + root + ": " + std::strerror(errno)});
    return kSuccess;
}

int ExtractAllUnder(LoadedArchive& archive, const std::string& root, const std::vector<std::string>& names) {
    std::vector<size_t> chosen;
    int status = SelectEntries(archive, names, chosen);
    int rootFd = -1;
    int opened = OpenRoot(root, rootFd);
    if (opened != kSuccess) return Worse(status, opened);
    for (size_t index : chosen) status = Worse(status, ExtractUnder(archive, rootFd, root, index));
    close(rootFd);
    if (names.empty() && !archive.index.problem.empty()) {
        status = Worse(status, Report({kEntriesFailed, ArchiveProblem(archive)}));
    }
    return status;
}

bool Load(const CommandLine& line, LoadedArchive& archive, int& status) {
    Failure failure;
    if (LoadArchive(line.operands[0], line.key, archive, failure)) return true;
    status = Report(failure);
    return false;
}

}  // namespace

int RunExtract(const CommandLine& line) {
    if (line.operands.empty()) return UsageError("x takes ARCHIVE");
    bool toFile = !line.outDirGiven && line.operands.size() == 3;
    if (!line.outDirGiven && line.operands.size() != 1 && !toFile) {
        return UsageError("x takes ARCHIVE ENTRY OUTFILE, or ARCHIVE -o DIR [ENTRY...]");
    }
    LoadedArchive archive;
    int status = kSuccess;
    if (!Load(line, archive, status)) return status;
    if (toFile) return ExtractToPath(archive, line.operands[1], line.operands[2]);
    std::vector<std::string> names(line.operands.begin() + 1, line.operands.end());
    return ExtractAllUnder(archive, line.outDirGiven ? line.outDir : ".", names);
}

int RunPrint(const CommandLine& line) {
    if (line.operands.size() != 2) return UsageError("p takes ARCHIVE ENTRY");
    LoadedArchive archive;
    int status = kSuccess;
    if (!Load(line, archive, status)) return status;
    return ExtractToPath(archive, line.operands[1], "-");
}

int RunTest(const CommandLine& line) {
    if (line.operands.empty()) return UsageError("t takes ARCHIVE [ENTRY...]");
    LoadedArchive archive;
    int status = kSuccess;
    if (!Load(line, archive, status)) return status;
    std::vector<size_t> chosen;
    std::vector<std::string> names(line.operands.begin() + 1, line.operands.end());
    status = SelectEntries(archive, names, chosen);
    size_t failed = 0;
    for (size_t index : chosen) {
        Extracted entry;
        Failure failure;
        if (ExtractIndexed(archive, index, entry, failure)) {
            std::printf("OK\t%s\n", archive.index.entries[index].name.c_str());
        } else {
            std::printf("FAILED\t%s\n", archive.index.entries[index].name.c_str());
            status = Worse(status, Report(failure));
            ++failed;
        }
    }
    if (names.empty() && !archive.index.problem.empty()) {
        status = Worse(status, Report({kEntriesFailed, ArchiveProblem(archive)}));
    }
    std::printf("%zu of %zu entries OK\n", chosen.size() - failed, chosen.size());
    if (std::fflush(stdout) != 0) status = Worse(status, kOutputUnwritable);
    return status;
}
