// libFuzzer target: measures the input as the sound layer does for a module given without a
// length, loads it, and renders a short stretch of whatever loads (with the loop on, so jumps
// and restarts are exercised). Crashes, sanitizer reports, leaks and hangs are failures.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "sound/xm.h"
#include "sound/xm_player.h"

namespace {

// About 1.5 s at 44.1 kHz: enough for a few rows at any tempo, short enough to keep runs fast.
constexpr uint32_t renderFrames = 65536;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    size_t length = 0;
    if (XmMeasure(data, size, &length) && length > size) __builtin_trap();  // measured past the bound
    XmModule module;
    if (!XmLoad(data, size, &module, nullptr)) return 0;
    auto player = std::make_unique<XmPlayer>();
    XmPlayerStart(player.get(), &module, 44100, true);
    std::vector<int16_t> pcm(2 * 4096);
    for (uint32_t done = 0; done < renderFrames; done += 4096) XmRender16(player.get(), pcm.data(), 4096);
    return 0;
}
