// Packs one file into an archive with the streaming packer, reading and writing in pieces: the
// whole-process figure (time and peak memory) that is set side by side with gzip, xz and zstd.
//   packer_file LEVEL INFILE OUTFILE [CHAIN_DEPTH]
#include <cstdio>
#include <cstdlib>
#include <string>

#include "packer/packer.h"

namespace {

class FileSource : public PackSource {
public:
    explicit FileSource(FILE* f) : f_(f) {}
    bool Read(unsigned char* buffer, size_t size, size_t& got, std::string& error) override {
        got = std::fread(buffer, 1, size, f_);
        if (got == 0 && std::ferror(f_)) {
            error = "read error";
            return false;
        }
        return true;
    }

private:
    FILE* f_;
};

class FileSink : public PackSink {
public:
    explicit FileSink(FILE* f) : f_(f) {}
    bool Write(const unsigned char* data, size_t size, std::string& error) override {
        if (std::fwrite(data, 1, size, f_) == size) return true;
        error = "write error";
        return false;
    }
    bool WriteAt(uint64_t offset, const unsigned char* data, size_t size, std::string& error) override {
        long end = std::ftell(f_);
        if (std::fseek(f_, static_cast<long>(offset), SEEK_SET) != 0 || !Write(data, size, error) ||
            std::fseek(f_, end, SEEK_SET) != 0) {
            error = "write error";
            return false;
        }
        return true;
    }

private:
    FILE* f_;
};

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4 && argc != 5) {
        std::fprintf(stderr, "usage: packer_file LEVEL INFILE OUTFILE [CHAIN_DEPTH]\n");
        return 2;
    }
    FILE* in = std::fopen(argv[2], "rb");
    FILE* out = std::fopen(argv[3], "wb");
    if (in == nullptr || out == nullptr) {
        std::fprintf(stderr, "packer_file: cannot open the files\n");
        return 1;
    }
    FileSource source(in);
    FileSink sink(out);
    PackOptions options;
    options.level = std::atoi(argv[1]);
    if (argc == 5) options.chainDepth = std::atoi(argv[4]);
    std::string error;
    std::string name = argv[2];
    name = name.substr(name.find_last_of('/') + 1);
    int ok = PackStream({{name, &source}}, options, sink, nullptr, &error);
    std::fclose(in);
    if (std::fclose(out) != 0 || !ok) {
        std::fprintf(stderr, "packer_file: %s\n", ok ? "write error" : error.c_str());
        return 1;
    }
    return 0;
}
