// xmrender IN.xm OUT.wav [SECONDS]
// Renders IN.xm with our replayer to a 16-bit stereo 44,100 Hz WAV file, from the first order.
// Without SECONDS the song plays once and stops at its end (the first row that comes again in
// the same loop state); with it exactly SECONDS of output are written, the song looping from
// its restart position if needed.
// The WAV is written beside OUT and renamed into place, so a render that fails leaves no file
// and an old OUT as it was. Every failure is one line on standard error and exit 1 (2 for
// wrong arguments).
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "sound/xm.h"
#include "sound/xm_player.h"

namespace {

constexpr uint32_t rate = 44100;
constexpr uint32_t frameBytes = 4;
constexpr uint32_t wavHeaderBytes = 44;
// The RIFF size field (data + 36) is 32 bits.
constexpr uint64_t maxFrames = (0xFFFFFFFFull - (wavHeaderBytes - 8)) / frameBytes;

const char usage[] =
    "usage: xmrender IN.xm OUT.wav [SECONDS]\n"
    "Renders IN.xm to OUT.wav (16-bit stereo, 44,100 Hz). Without SECONDS the song plays once\n"
    "through; with it exactly SECONDS of sound are written, the song looping if it is shorter.\n";

void PutU16(std::vector<uint8_t>& out, uint32_t v) {
    out.push_back(uint8_t(v));
    out.push_back(uint8_t(v >> 8));
}

void PutU32(std::vector<uint8_t>& out, uint32_t v) {
    PutU16(out, v & 0xFFFF);
    PutU16(out, v >> 16);
}

std::vector<uint8_t> WavHeader(uint64_t frames) {
    uint32_t dataBytes = uint32_t(frames * frameBytes);
    std::vector<uint8_t> h;
    h.insert(h.end(), {'R', 'I', 'F', 'F'});
    PutU32(h, wavHeaderBytes - 8 + dataBytes);
    h.insert(h.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
    PutU32(h, 16);
    PutU16(h, 1);  // PCM
    PutU16(h, 2);
    PutU32(h, rate);
    PutU32(h, rate * frameBytes);
    PutU16(h, frameBytes);
    PutU16(h, 16);
    h.insert(h.end(), {'d', 'a', 't', 'a'});
    PutU32(h, dataBytes);
    return h;
}

int Fail(const std::string& why) {
    std::fprintf(stderr, "xmrender: %s\n", why.c_str());
    return 1;
}

// The module file, or the reason it cannot be one. Only a regular file is read, and no more of
// it than a module may hold, so a device or a folder fails at once.
const char* ReadModule(const char* path, std::vector<uint8_t>* bytes) {
    struct stat info;
    if (stat(path, &info) != 0) return std::strerror(errno);
    if (S_ISDIR(info.st_mode)) return "is a folder, not a module file";
    if (!S_ISREG(info.st_mode)) return "is not a regular file";
    if (uint64_t(info.st_size) > xmMaxFileSize) return "larger than any module (64 MiB)";
    std::FILE* in = std::fopen(path, "rb");
    if (!in) return std::strerror(errno);
    bytes->resize(size_t(info.st_size) + 1);
    size_t got = std::fread(bytes->data(), 1, bytes->size(), in);
    bool failed = std::ferror(in) != 0;
    std::fclose(in);
    if (failed) return "read error";
    bytes->resize(got);
    if (got > xmMaxFileSize) return "larger than any module (64 MiB)";  // it grew while read
    return nullptr;
}

bool Write(std::FILE* file, const void* data, size_t size) { return std::fwrite(data, 1, size, file) == size; }

// Writes the render into file; the reason when a write fails or the song outgrows a WAV file.
const char* Render(const XmModule& module, bool timed, uint64_t wanted, std::FILE* file) {
    std::vector<uint8_t> header = WavHeader(0);  // written again with the real length at the end
    if (!Write(file, header.data(), header.size())) return std::strerror(errno);
    auto player = std::make_unique<XmPlayer>();
    XmPlayerStart(player.get(), &module, rate, timed);
    constexpr uint32_t chunk = 16384;
    std::vector<int16_t> block(chunk * 2);
    std::vector<uint8_t> le(chunk * frameBytes);
    uint64_t frames = 0;
    while (frames < wanted) {
        uint32_t n = uint32_t(std::min<uint64_t>(chunk, wanted - frames));
        uint32_t got = XmRender16(player.get(), block.data(), n);
        if (frames + got > maxFrames) return "the song is longer than a WAV file can hold";
        const void* data = block.data();
        if constexpr (std::endian::native != std::endian::little) {
            for (uint32_t i = 0; i < 2 * got; i++) {
                le[2 * i] = uint8_t(uint16_t(block[i]));
                le[2 * i + 1] = uint8_t(uint16_t(block[i]) >> 8);
            }
            data = le.data();
        }
        if (!Write(file, data, size_t(got) * frameBytes)) return std::strerror(errno);
        frames += got;
        if (got < n) break;  // the song ended
    }
    header = WavHeader(frames);
    if (std::fseek(file, 0, SEEK_SET) != 0 || !Write(file, header.data(), header.size())) return std::strerror(errno);
    return nullptr;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 2 && (std::strcmp(argv[1], "-h") == 0 || std::strcmp(argv[1], "--help") == 0)) {
        std::fputs(usage, stdout);
        return 0;
    }
    if (argc < 3 || argc > 4) {
        std::fputs(usage, stderr);
        return 2;
    }
    uint64_t wanted = UINT64_MAX;
    if (argc == 4) {
        char* end = nullptr;
        errno = 0;
        double seconds = std::strtod(argv[3], &end);
        if (errno || end == argv[3] || *end || !(seconds > 0)) {
            std::fprintf(stderr, "xmrender: SECONDS must be a positive number of seconds\n");
            return 2;
        }
        if (seconds * rate + 0.5 > double(maxFrames)) {
            std::fprintf(stderr, "xmrender: SECONDS above %llu: longer than a WAV file can hold\n",
                         static_cast<unsigned long long>(maxFrames / rate));
            return 2;
        }
        wanted = uint64_t(seconds * rate + 0.5);
    }
    const char* in = argv[1];
    const std::string out = argv[2];
    std::vector<uint8_t> bytes;
    if (const char* why = ReadModule(in, &bytes)) return Fail(std::string(in) + ": " + why);
    XmModule module;
    std::string error;
    if (!XmLoad(bytes.data(), bytes.size(), &module, &error)) return Fail(std::string(in) + ": " + error);
    bytes = {};

    const std::string temp = out + ".xmrender-" + std::to_string(getpid());
    std::FILE* file = std::fopen(temp.c_str(), "wb");
    if (!file) return Fail("cannot write " + out + ": " + std::strerror(errno));
    const char* why = Render(module, argc == 4, wanted, file);
    if (std::fclose(file) != 0 && !why) why = std::strerror(errno);
    if (!why && std::rename(temp.c_str(), out.c_str()) != 0) why = std::strerror(errno);
    if (why) {
        std::remove(temp.c_str());
        return Fail("cannot write " + out + ": " + why);
    }
    return 0;
}
