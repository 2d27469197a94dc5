// xmtests DIR: writes the effect-family test modules into DIR as NAME.xm.
// xmtests --random SEED COUNT DIR [FAMILY...]: writes COUNT randomized modules of each family
// (all of them when none is named) as FAMILY_SEED_N.xm.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "tools/xmtests/modules.h"
#include "tools/xmtests/random.h"

namespace {

bool WriteAll(const std::vector<xmtests::NamedModule>& modules, const std::string& dir) {
    for (const xmtests::NamedModule& nm : modules) {
        std::vector<uint8_t> bytes = xmtests::Write(nm.module);
        std::string path = dir + "/" + nm.name + ".xm";
        FILE* f = std::fopen(path.c_str(), "wb");
        bool ok = f && std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
        if (f && std::fclose(f) != 0) ok = false;
        if (!ok) {
            std::fprintf(stderr, "xmtests: cannot write %s\n", path.c_str());
            return false;
        }
    }
    return true;
}

int Random(int argc, char** argv) {
    char* end = nullptr;
    unsigned long seed = std::strtoul(argv[2], &end, 10);
    int count = std::atoi(argv[3]);
    if (*end || count < 1) {
        std::fprintf(stderr, "xmtests: SEED and COUNT are numbers, COUNT at least 1\n");
        return 2;
    }
    std::vector<std::string> names;
    for (int i = 5; i < argc; i++) names.push_back(argv[i]);
    if (names.empty()) names = xmtests::RandomFamilies();
    for (const std::string& family : names) {
        std::vector<xmtests::NamedModule> modules = xmtests::RandomModules(family, uint32_t(seed), count);
        if (modules.empty()) {
            std::fprintf(stderr, "xmtests: no family %s\n", family.c_str());
            return 2;
        }
        if (!WriteAll(modules, argv[4])) return 1;
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc >= 5 && std::string(argv[1]) == "--random") return Random(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: xmtests DIR | xmtests --random SEED COUNT DIR [FAMILY...]\n");
        return 2;
    }
    return WriteAll(xmtests::EffectModules(), argv[1]) ? 0 : 1;
}
