// rar20: packs files into a RAR 2.0 archive with our packer, lists an archive's file headers and
// extracts one entry with the program's own reader.
//   rar20 x ARCHIVE ENTRY OUTFILE
//   rar20 a [--solid] [--method store|lz|audio|auto] ARCHIVE FILE...
//   rar20 l ARCHIVE
// `l` prints one line per file header, tab-separated: name, packed size, unpacked size,
// "stored" or "compressed", and "solid" or "-".
// Exit status: 0 success, 1 failure (with a one-line reason on stderr), 2 usage error.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <unistd.h>

#include "archive/archive.h"
#include "packer/packer.h"

namespace {

const char* const usageText =
    "usage: rar20 x ARCHIVE ENTRY OUTFILE\n"
    "       rar20 a [--solid] [--method store|lz|audio|auto] ARCHIVE FILE...\n"
    "       rar20 l ARCHIVE\n";

int Usage(const char* reason) {
    if (reason != nullptr) std::fprintf(stderr, "rar20: %s\n", reason);
    std::fputs(usageText, stderr);
    return 2;
}

int Fail(const std::string& reason) {
    std::fprintf(stderr, "rar20: %s\n", reason.c_str());
    return 1;
}

bool ReadFile(const std::string& path, std::vector<unsigned char>& out) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

std::string BaseName(const std::string& path) {
    size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Writes the file beside its destination first and renames it into place, so that an existing
// file is replaced only by a complete one.
bool WriteFileAtomically(const std::string& path, const unsigned char* data, size_t size, std::string& why) {
    std::string temp = path + ".rar20-" + std::to_string(static_cast<long>(getpid())) + ".tmp";
    FILE* f = std::fopen(temp.c_str(), "wb");
    if (f == nullptr) {
        why = "cannot write " + path + ": " + std::strerror(errno);
        return false;
    }
    bool ok = size == 0 || std::fwrite(data, 1, size, f) == size;
    ok = (std::fclose(f) == 0) && ok;
    if (!ok) {
        why = "cannot write " + path;
        std::remove(temp.c_str());
        return false;
    }
    if (std::rename(temp.c_str(), path.c_str()) != 0) {
        why = "cannot write " + path + ": " + std::strerror(errno);
        std::remove(temp.c_str());
        return false;
    }
    return true;
}

int Extract(int argc, char** argv) {
    if (argc != 5) return Usage("x takes ARCHIVE ENTRY OUTFILE");
    std::string archivePath = argv[2];
    const char* entry = argv[3];
    std::string outPath = argv[4];
    if (std::strlen(entry) > 259) return Fail("entry name longer than 259 characters");
    std::vector<unsigned char> bytes;
    if (!ReadFile(archivePath, bytes)) return Fail("cannot read " + archivePath);
    if (bytes.size() > 0xFFFFFFFFu) return Fail(archivePath + " is too large");
    MemoryArchive archive{bytes.data(), static_cast<uint32_t>(bytes.size()), 0};
    unsigned char* data = nullptr;
    uint32_t size = 0;
    if (ExtractEntry(data, size, entry, archive) != 1) {
        return Fail(std::string("cannot extract ") + entry + " from " + archivePath +
                    " (no such entry, or damaged)");
    }
    std::string why;
    bool written = WriteFileAtomically(outPath, data, size, why);
    delete[] data;
    return written ? 0 : Fail(why);
}

int Add(int argc, char** argv) {
    PackOptions options;
    int i = 2;
    for (; i < argc && argv[i][0] == '-' && argv[i][1] == '-'; ++i) {
        std::string option = argv[i];
        if (option == "--solid") {
            options.solid = true;
        } else if (option == "--method") {
            if (++i >= argc) return Usage("--method needs store, lz, audio or auto");
            std::string m = argv[i];
            if (m == "store") {
                options.method = PackStore;
            } else if (m == "lz") {
                options.method = PackLz;
            } else if (m == "audio") {
                options.method = PackAudio;
            } else if (m == "auto") {
                options.method = PackAuto;
            } else {
                return Usage(("unknown method " + m).c_str());
            }
        } else {
            return Usage(("unknown option " + option).c_str());
        }
    }
    if (argc - i < 2) return Usage("a takes ARCHIVE and at least one FILE");
    std::string archivePath = argv[i++];
    std::vector<PackFile> files;
    for (; i < argc; ++i) {
        PackFile f;
        f.name = BaseName(argv[i]);
        if (!ReadFile(argv[i], f.data)) return Fail(std::string("cannot read ") + argv[i]);
        files.push_back(std::move(f));
    }
    std::vector<unsigned char> archive;
    std::string error;
    if (PackArchive(files, options, archive, nullptr, &error) != 1) return Fail(error);
    std::string why;
    return WriteFileAtomically(archivePath, archive.data(), archive.size(), why) ? 0 : Fail(why);
}

uint32_t Get(const std::vector<unsigned char>& b, size_t pos, int bytes) {
    uint32_t v = 0;
    for (int k = 0; k < bytes; ++k) v |= static_cast<uint32_t>(b[pos + static_cast<size_t>(k)]) << (8 * k);
    return v;
}

int List(int argc, char** argv) {
    if (argc != 3) return Usage("l takes ARCHIVE");
    std::string path = argv[2];
    std::vector<unsigned char> b;
    if (!ReadFile(path, b)) return Fail("cannot read " + path);
    static const unsigned char rar[7] = {0x52, 0x61, 0x72, 0x21, 0x1A, 0x07, 0x00};
    static const char vortax[8] = "VortaX!";
    if (b.size() < 20 || (std::memcmp(b.data(), rar, 7) != 0 && std::memcmp(b.data(), vortax, 7) != 0)) {
        return Fail(path + " is not a RAR archive");
    }
    size_t pos = 7 + Get(b, 12, 2);
    while (pos < b.size()) {
        if (pos + 7 > b.size()) return Fail(path + ": block cut short at offset " + std::to_string(pos));
        uint32_t type = b[pos + 2];
        uint32_t flags = Get(b, pos + 3, 2);
        uint32_t headSize = Get(b, pos + 5, 2);
        if (headSize < 7) return Fail(path + ": bad block at offset " + std::to_string(pos));
        uint64_t added = 0;
        if ((flags & 0x8000) != 0 || type == 0x74) {
            if (pos + 11 > b.size()) return Fail(path + ": block cut short at offset " + std::to_string(pos));
            added = Get(b, pos + 7, 4);
        }
        if (type == 0x74) {
            if (pos + 32 > b.size()) return Fail(path + ": file header cut short at offset " + std::to_string(pos));
            uint32_t nameSize = Get(b, pos + 26, 2);
            if (pos + 32 + nameSize > b.size()) return Fail(path + ": name cut short at offset " + std::to_string(pos));
            std::string name(b.begin() + static_cast<long>(pos + 32), b.begin() + static_cast<long>(pos + 32 + nameSize));
            std::printf("%s\t%u\t%u\t%s\t%s\n", name.c_str(), static_cast<unsigned>(added), Get(b, pos + 11, 4),
                        b[pos + 25] == 0x30 ? "stored" : "compressed", (flags & 0x10) != 0 ? "solid" : "-");
        }
        pos += headSize + added;
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) return Usage(nullptr);
    std::string command = argv[1];
    if (command == "x") return Extract(argc, argv);
    if (command == "a") return Add(argc, argv);
    if (command == "l") return List(argc, argv);
    return Usage(("unknown command " + command).c_str());
}
