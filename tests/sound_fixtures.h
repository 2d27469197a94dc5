// Shared by the sound tests: small modules built with the test-module writer, the committed tunes,
// and running the player while recording its trace.
#pragma once

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "sound/xm.h"
#include "sound/xm_player.h"
#include "tools/xmtests/xmwrite.h"

namespace soundtest {

using xmtests::Cell;
using xmtests::Module;

inline const char* const tuneNames[5] = {"brm-zidr.xm", "brm-kibd.xm", "brm-vimb.xm", "brm-ditr.xm", "brm-pids.xm"};

inline std::vector<uint8_t> ReadTune(const std::string& name) {
    std::ifstream in(std::string(ZUMBALO_SOURCE_DIR) + "/resources/tunes/" + name, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A 4-channel module of one pattern with the given number of rows and one instrument: a 32-frame
// square wave looped forward, volume 64, centre pan.
inline Module OnePattern(int rows = 16) {
    Module m;
    m.patterns.emplace_back(rows, 4);
    m.orders = {0};
    m.instruments.push_back(xmtests::Plain(xmtests::SquareLoop(32, 24000)));
    return m;
}

inline Cell C(int note, int instr = 0, int vol = 0, int fx = 0, int param = 0) {
    return Cell{uint8_t(note), uint8_t(instr), uint8_t(vol), uint8_t(fx), uint8_t(param)};
}

constexpr int c4 = 49;  // pattern note C-4
constexpr int keyOff = 97;

inline XmModule Load(const Module& m) {
    std::vector<uint8_t> bytes = xmtests::Write(m);
    XmModule module;
    std::string error;
    if (!XmLoad(bytes.data(), bytes.size(), &module, &error)) throw std::runtime_error("load: " + error);
    return module;
}

struct PlayRun {
    std::vector<XmTraceLine> lines;
    std::vector<int16_t> pcm;  // interleaved stereo
    uint64_t frames = 0;
    bool ended = false;
    // The line of a channel on the given tick counted from the start of the song (0-based).
    const XmTraceLine& At(int songTick, int channel, int channels = 4) const {
        return lines.at(size_t(songTick) * size_t(channels) + size_t(channel));
    }
};

// Plays the module until it ends or maxFrames are rendered, recording every trace line.
inline PlayRun Play(const XmModule& module, uint64_t maxFrames, bool loop = false) {
    PlayRun run;
    auto player = std::make_unique<XmPlayer>();
    player->trace = [](const XmTraceLine& line, void* user) { static_cast<PlayRun*>(user)->lines.push_back(line); };
    player->traceUser = &run;
    XmPlayerStart(player.get(), &module, 44100, loop);
    std::vector<int16_t> block(2 * 1024);
    while (run.frames < maxFrames) {
        uint32_t n = uint32_t(std::min<uint64_t>(1024, maxFrames - run.frames));
        uint32_t got = XmRender16(player.get(), block.data(), n);
        run.pcm.insert(run.pcm.end(), block.begin(), block.begin() + 2 * got);
        run.frames += got;
        if (got < n) {
            run.ended = true;
            break;
        }
    }
    return run;
}

// Frames of the given number of ticks at BPM 125 and 44,100 Hz.
constexpr uint64_t Ticks(int n) { return uint64_t(n) * 882; }

}  // namespace soundtest
