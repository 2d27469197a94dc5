// SDL2 audio output: SDL calls Callback on its own audio thread.
#include "sound/output.h"

#include <SDL.h>

namespace {

constexpr int bufferFrames = 1024;  // about 23 ms at 44.1 kHz
SDL_AudioDeviceID device = 0;
OutputPull pullFrames = nullptr;

void Callback(void*, Uint8* stream, int bytes) { pullFrames(reinterpret_cast<int16_t*>(stream), uint32_t(bytes) / 4); }

int SdlOpen(uint32_t rate, OutputPull pull) {
    if (device) return 0;
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return 0;
    SDL_AudioSpec want;
    SDL_zero(want);
    want.freq = int(rate);
    want.format = AUDIO_S16SYS;
    want.channels = 2;
    want.samples = bufferFrames;
    want.callback = Callback;
    SDL_AudioSpec have;
    pullFrames = pull;
    // No changes allowed: SDL converts to whatever the device wants, our stream stays as asked.
    device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (!device) {
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return 0;
    }
    SDL_PauseAudioDevice(device, 0);
    return 1;
}

void SdlClose() {
    if (!device) return;
    SDL_CloseAudioDevice(device);  // waits for a running callback to return
    device = 0;
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

}  // namespace

const Output platformOutput = {"sdl2", SdlOpen, SdlClose};
