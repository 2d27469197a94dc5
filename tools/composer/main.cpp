// composer OUTDIR: writes the five tunes into OUTDIR, in tune-table order.
#include "tools/composer/songs/songs.h"
#include "tools/composer/xm.h"

#include <cstdio>
#include <exception>
#include <string>

namespace {

struct Song {
    const char* fileName;
    composer::Module (*make)();
};

const Song songs[] = {
    {"brm-zidr.xm", composer::ZaffaDrawing},  {"brm-kibd.xm", composer::KobbBuilding},
    {"brm-vimb.xm", composer::VilmarBiking},  {"brm-ditr.xm", composer::DrumelTracking},
    {"brm-pids.xm", composer::PixoSomething},
};

bool WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    return std::fclose(f) == 0 && ok;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: composer OUTDIR\n");
        return 2;
    }
    const std::string dir = argv[1];
    for (const Song& s : songs) {
        try {
            const composer::Module m = s.make();
            const std::vector<uint8_t> bytes = composer::WriteModule(m);
            const std::string path = dir + "/" + s.fileName;
            if (!WriteFile(path, bytes)) {
                std::fprintf(stderr, "composer: cannot write %s\n", path.c_str());
                return 1;
            }
            std::printf("%s  %zu bytes  %.2f s\n", s.fileName, bytes.size(), composer::SongSeconds(m));
        } catch (const std::exception& e) {
            std::fprintf(stderr, "composer: %s: %s\n", s.fileName, e.what());
            return 1;
        }
    }
    return 0;
}
