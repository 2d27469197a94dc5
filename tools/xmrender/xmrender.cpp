// xmrender IN.xm OUT.wav [SECONDS]
// Renders IN.xm with our replayer to a 16-bit stereo 44,100 Hz WAV file, from the first order.
// Without SECONDS the song plays once and stops at its end (the first row that comes again in
// the same loop state); with it exactly SECONDS of output are written, the song looping from
// its restart position if needed.
// A module that cannot be loaded gives a one-line reason on standard error and exit 1.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <algorithm>
#include <bit>
#include <string>
#include <vector>

#include "sound/xm.h"
#include "sound/xm_player.h"

namespace {

constexpr uint32_t rate = 44100;
constexpr double maxSeconds = 24.0 * 3600.0;

void PutU16(std::vector<uint8_t>& out, uint32_t v)
{
    out.push_back(uint8_t(v));
    out.push_back(uint8_t(v >> 8));
}

void PutU32(std::vector<uint8_t>& out, uint32_t v)
{
    PutU16(out, v & 0xFFFF);
    PutU16(out, v >> 16);
}

std::vector<uint8_t> WavHeader(uint64_t frames)
{
    uint32_t dataBytes = uint32_t(frames * 4);
    std::vector<uint8_t> h;
    h.insert(h.end(), {'R', 'I', 'F', 'F'});
    PutU32(h, 36 + dataBytes);
    h.insert(h.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
    PutU32(h, 16);
    PutU16(h, 1); // PCM
    PutU16(h, 2);
    PutU32(h, rate);
    PutU32(h, rate * 4);
    PutU16(h, 4);
    PutU16(h, 16);
    h.insert(h.end(), {'d', 'a', 't', 'a'});
    PutU32(h, dataBytes);
    return h;
}

int Fail(const std::string& why)
{
    std::fprintf(stderr, "xmrender: %s\n", why.c_str());
    return 1;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 3 || argc > 4) {
        std::fprintf(stderr, "usage: xmrender IN.xm OUT.wav [SECONDS]\n");
        return 2;
    }
    double seconds = 0;
    if (argc == 4) {
        char* end = nullptr;
        errno = 0;
        seconds = std::strtod(argv[3], &end);
        if (errno || end == argv[3] || *end || !(seconds > 0) || seconds > maxSeconds) {
            std::fprintf(stderr, "xmrender: SECONDS must be a positive number of seconds\n");
            return 2;
        }
    }
    std::ifstream in(argv[1], std::ios::binary);
    if (!in) return Fail(std::string("cannot read ") + argv[1]);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    XmModule module;
    std::string error;
    if (!XmLoad(bytes.data(), bytes.size(), &module, &error)) return Fail(std::string(argv[1]) + ": " + error);

    FILE* out = std::fopen(argv[2], "wb");
    if (!out) return Fail(std::string("cannot write ") + argv[2] + ": " + std::strerror(errno));
    // The header is written again with the real length once the render is done.
    std::vector<uint8_t> header = WavHeader(0);
    bool ok = std::fwrite(header.data(), 1, header.size(), out) == header.size();

    auto player = std::make_unique<XmPlayer>();
    XmPlayerStart(player.get(), &module, rate, argc == 4);
    uint64_t wanted = argc == 4 ? uint64_t(seconds * rate + 0.5) : UINT64_MAX;
    constexpr uint32_t chunk = 16384;
    std::vector<int16_t> block(chunk * 2);
    std::vector<uint8_t> le(chunk * 4);
    uint64_t frames = 0;
    while (ok && frames < wanted) {
        uint32_t n = uint32_t(std::min<uint64_t>(chunk, wanted - frames));
        uint32_t got = XmRender16(player.get(), block.data(), n);
        if ((frames + got) * 4 > 0xFFFFFF00u) {
            std::fclose(out);
            return Fail("output longer than a WAV file can hold");
        }
        const void* data = block.data();
        if constexpr (std::endian::native != std::endian::little) {
            for (uint32_t i = 0; i < 2 * got; i++) {
                le[2 * i] = uint8_t(uint16_t(block[i]));
                le[2 * i + 1] = uint8_t(uint16_t(block[i]) >> 8);
            }
            data = le.data();
        }
        ok = std::fwrite(data, 1, size_t(got) * 4, out) == size_t(got) * 4;
        frames += got;
        if (got < n) break; // the song ended
    }
    header = WavHeader(frames);
    ok = ok && std::fseek(out, 0, SEEK_SET) == 0 && std::fwrite(header.data(), 1, header.size(), out) == header.size();
    ok = std::fclose(out) == 0 && ok;
    if (!ok) return Fail(std::string("cannot write ") + argv[2]);
    return 0;
}
