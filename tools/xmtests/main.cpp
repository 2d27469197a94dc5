// xmtests DIR: writes the effect-family test modules into DIR as NAME.xm.
#include <cstdio>
#include <string>

#include "tools/xmtests/modules.h"

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: xmtests DIR\n");
        return 2;
    }
    for (const xmtests::NamedModule& nm : xmtests::EffectModules()) {
        std::vector<uint8_t> bytes = xmtests::Write(nm.module);
        std::string path = std::string(argv[1]) + "/" + nm.name + ".xm";
        FILE* f = std::fopen(path.c_str(), "wb");
        if (!f || std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size() || std::fclose(f) != 0) {
            std::fprintf(stderr, "xmtests: cannot write %s\n", path.c_str());
            return 1;
        }
    }
    return 0;
}
