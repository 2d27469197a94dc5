// `x`, `p` and `t`: entries out of an archive, to named files, under a folder with their stored
// paths, to standard output, or only checked.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>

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

// One entry into an output file as the walk decodes it, kept only when the entry came out whole.
// Standard output cannot take back what it was given, so for it the bytes wait for the CRC-32.
class OutputVisitor : public EntryVisitor {
public:
    void Write(const unsigned char* data, uint32_t size) override {
        if (!writable_) return;
        if (holding_) {
            held_.insert(held_.end(), data, data + size);
        } else if (!out_.Write(data, size, failure_)) {
            writable_ = false;
        }
    }

protected:
    // A path the user gave, or "-".
    bool OpenPath(const std::string& path) {
        Reset(path == "-");
        writable_ = out_.OpenPath(path, failure_);
        return writable_;
    }
    // `name` in the open folder `folderFd`.
    bool OpenIn(int folderFd, const std::string& name, const std::string& shown) {
        Reset(false);
        writable_ = out_.Open(folderFd, name, shown, failure_);
        return writable_;
    }
    // The outcome of the entry: its own failure, else the output's.
    Failure Close(const Failure& extracted, mode_t mode, const time_t* modified) {
        if (extracted.status != kSuccess) {
            out_.Discard();
            return extracted;
        }
        if (writable_ && holding_) writable_ = out_.Write(held_.data(), held_.size(), failure_);
        if (writable_) out_.Commit(mode, modified, failure_);
        std::vector<unsigned char>().swap(held_);
        return failure_;
    }

private:
    void Reset(bool toStdout) {
        failure_ = {};
        holding_ = toStdout;
        held_.clear();
    }

    OutputFile out_;
    Failure failure_;
    bool writable_ = false;
    bool holding_ = false;
    std::vector<unsigned char> held_;
};

// One entry to a path the user gave (or "-").
class ToPath : public OutputVisitor {
public:
    explicit ToPath(const std::string& path) : path_(path) {}
    bool Begin(size_t) override {
        if (OpenPath(path_)) return true;
        status = Report(Close({}, 0666, nullptr));
        return false;
    }
    void End(size_t, const Failure& failure) override {
        Failure outcome = Close(failure, 0666, nullptr);
        if (outcome.status != kSuccess) status = Report(outcome);
    }
    int status = kSuccess;

private:
    const std::string& path_;
};

// One entry to a path the user gave (or "-"), as the first form of `x` has always done it.
int ExtractToPath(LoadedArchive& archive, const std::string& name, const std::string& outPath) {
    if (name.size() > kMaxNameLength) {
        return Report(
            {kEntriesFailed, "the reader looks up names of at most " + std::to_string(kMaxNameLength) + " bytes"});
    }
    int found = FindEntry(archive.index, name);
    if (found < 0) return Report(NoSuchEntry(archive, name));
    const std::string& first = archive.index.entries[static_cast<size_t>(found)].name;
    if (first != name) {
        // The reader would give the first entry, not the one of exactly that name further on.
        for (const EntryHeader& other : archive.index.entries) {
            if (other.name == name) {
                return Report({kEntriesFailed, "cannot extract " + name + " from " + archive.path +
                                                   ": the earlier entry " + first +
                                                   " has the same name to the reader"});
            }
        }
    }
    ToPath visitor(outPath);
    WalkChosen(archive, {static_cast<size_t>(found)}, visitor);
    return visitor.status;
}

// Entries under a folder with their stored paths, times and modes.
class UnderFolder : public OutputVisitor {
public:
    UnderFolder(const LoadedArchive& archive, int rootFd, const std::string& root)
        : archive_(archive), rootFd_(rootFd), root_(root) {}

    bool Begin(size_t index) override {
        const EntryHeader& header = archive_.index.entries[index];
        std::vector<std::string> parts;
        std::string why;
        if (!RelativeParts(header.name, parts, why)) {
            return Refuse({kEntriesFailed, "refusing to extract " + header.name + ": " + why});
        }
        // A folder entry is only its folders: all of its parts are made, none is a file.
        if (header.IsFolder()) parts.emplace_back();
        Failure failure;
        int folderFd = OpenParentFolder(rootFd_, root_, parts, failure);
        if (folderFd < 0) {
            if (failure.status == kEntriesFailed)
                failure.reason = "refusing to extract " + header.name + ": " + failure.reason;
            return Refuse(failure);
        }
        std::string shown = root_;
        for (const std::string& part : parts) shown += "/" + part;
        bool opened = !header.IsFolder() && OpenIn(folderFd, parts.back(), shown);
        close(folderFd);
        if (!opened && !header.IsFolder()) return Refuse(Close({}, 0, nullptr));
        return opened;
    }

    void End(size_t index, const Failure& failure) override {
        const EntryHeader& header = archive_.index.entries[index];
        time_t modified = 0;
        bool timed = TimeFromDos(header.ftime, modified);
        Failure outcome = Close(failure, ModeFromStored(header.hostOs, header.attr), timed ? &modified : nullptr);
        if (outcome.status != kSuccess) status = Worse(status, Report(outcome));
    }

    int status = kSuccess;

private:
    bool Refuse(const Failure& failure) {
        status = Worse(status, Report(failure));
        return false;
    }

    const LoadedArchive& archive_;
    int rootFd_;
    const std::string& root_;
};

int OpenRoot(const std::string& root, int& rootFd) {
    // The folder itself is the user's choice: it is made when missing and may be a link.
    std::string made;
    for (size_t slash = root.find('/', 1);; slash = root.find('/', slash + 1)) {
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
    UnderFolder visitor(archive, rootFd, root);
    WalkChosen(archive, chosen, visitor);
    status = Worse(status, visitor.status);
    close(rootFd);
    if (names.empty() && !archive.index.problem.empty()) {
        status = Worse(status, Report({kEntriesFailed, ArchiveProblem(archive)}));
    }
    return status;
}

// The outcome of every entry, its bytes only checked.
class CheckVisitor : public EntryVisitor {
public:
    bool Begin(size_t) override { return true; }
    void Write(const unsigned char*, uint32_t) override {}
    void End(size_t entry, const Failure& failure) override { outcomes[entry] = failure; }
    std::map<size_t, Failure> outcomes;
};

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
    CheckVisitor check;
    WalkChosen(archive, chosen, check);
    size_t failed = 0;
    for (size_t index : chosen) {
        const Failure& failure = check.outcomes[index];
        std::printf("%s\t%s\n", failure.status == kSuccess ? "OK" : "FAILED",
                    archive.index.entries[index].name.c_str());
        if (failure.status == kSuccess) continue;
        status = Worse(status, Report(failure));
        ++failed;
    }
    if (names.empty() && !archive.index.problem.empty()) {
        status = Worse(status, Report({kEntriesFailed, ArchiveProblem(archive)}));
    }
    std::printf("%zu of %zu entries OK\n", chosen.size() - failed, chosen.size());
    if (std::fflush(stdout) != 0) status = Worse(status, kOutputUnwritable);
    return status;
}
