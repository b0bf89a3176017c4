#include "backends/sdl/sdl_audio.h"

#include <cstdio>
#include <cstring>

namespace zb {

SdlAudioDevice::~SdlAudioDevice() {
    Close();
    if (subsystem_) SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

int SdlAudioDevice::BufferFrames(int rate) {
    int frames = 256;
    while (frames * 2 <= rate / 20) frames *= 2;
    return frames;
}

bool SdlAudioDevice::Open(int rate) {
    Close();
    if (rate <= 0) return false;
    if (!subsystem_) {
        if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
            std::fprintf(stderr, "zembrola: no audio: %s\n", SDL_GetError());
            return false;
        }
        subsystem_ = true;
    }
    SDL_AudioSpec want{};
    want.freq = rate;
    want.format = AUDIO_S16SYS;
    want.channels = 2;
    want.samples = static_cast<Uint16>(BufferFrames(rate));
    want.callback = &SdlAudioDevice::Callback;
    want.userdata = this;
    SDL_AudioSpec have{};
    // No changes allowed: SDL converts to whatever the hardware takes.
    device_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (device_ == 0) {
        std::fprintf(stderr, "zembrola: no audio: %s\n", SDL_GetError());
        return false;
    }
    rate_ = rate;
    SDL_PauseAudioDevice(device_, 0);
    return true;
}

void SdlAudioDevice::SetSource(AudioSource* source) {
    if (device_ == 0) {
        source_ = source;
        return;
    }
    SDL_LockAudioDevice(device_);
    source_ = source;
    SDL_UnlockAudioDevice(device_);
}

void SdlAudioDevice::Close() {
    if (device_ != 0) {
        SDL_CloseAudioDevice(device_);  // waits for the callback to finish
        device_ = 0;
    }
    rate_ = 0;
}

void SdlAudioDevice::Callback(void* self, Uint8* stream, int len) {
    auto* dev = static_cast<SdlAudioDevice*>(self);
    const size_t frames = static_cast<size_t>(len) / (2 * sizeof(int16_t));
    if (dev->source_ && frames > 0) {
        dev->source_->Render(reinterpret_cast<int16_t*>(stream), frames);
    } else {
        std::memset(stream, 0, static_cast<size_t>(len));
    }
}

}  // namespace zb
