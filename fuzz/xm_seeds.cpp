// Writes the loader seeds of xm_fuzz: test modules from our writer in the older 0x0102 and
// 0x0103 layouts and with short or long module headers, and each of them cut short at a few
// places (inside the patterns, the instruments and the sample data).
#include <cstdio>
#include <string>
#include <vector>

#include "tools/xmtests/modules.h"

namespace {

bool Save(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    bool ok = f && std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    if (f) ok = std::fclose(f) == 0 && ok;
    if (!ok) std::fprintf(stderr, "xm_seeds: cannot write %s\n", path.c_str());
    return ok;
}

struct Variant {
    const char* tag;
    int version;
    int headerSize;  // 0: 20 + the song length, as OpenMPT writes it
};

const Variant variants[] = {
    {"v0102", 0x0102, 276},
    {"v0103", 0x0103, 276},
    {"short-header", 0x0104, 0},
    {"long-header", 0x0104, 300},
};

// Where the cut copies end, in parts of the whole file.
const int cutPercents[] = {30, 55, 80, 97};

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: xm_seeds DIRECTORY\n");
        return 2;
    }
    const std::string dir = argv[1];
    for (const xmtests::NamedModule& nm : xmtests::EffectModules()) {
        for (const Variant& v : variants) {
            xmtests::Module m = nm.module;
            m.version = v.version;
            m.headerSize = v.headerSize ? v.headerSize : 20 + int(m.orders.size());
            std::vector<uint8_t> bytes = xmtests::Write(m);
            std::string base = dir + "/" + nm.name + "-" + v.tag;
            if (!Save(base + ".xm", bytes)) return 1;
            for (int percent : cutPercents) {
                std::vector<uint8_t> cut(bytes.begin(), bytes.begin() + long(bytes.size() * size_t(percent) / 100));
                if (!Save(base + "-cut" + std::to_string(percent) + ".xm", cut)) return 1;
            }
        }
    }
    return 0;
}
