#include "backends/sdl/sdl_audio.h"

#include <algorithm>
#include <cstring>

#include "platform/machine.h"
#include "platform/module_player.h"
#include "platform/printable.h"
#include "platform/terminal.h"
#include "platform/timing.h"

#if defined(ZB_HAVE_ALSA)
#include <alsa/error.h>
#endif

namespace zb {

namespace {

#if defined(ZB_HAVE_ALSA)
void IgnoreAlsaError(const char*, int, const char*, int, const char*, ...) {}
#endif

// While SDL looks for a sound output, ALSA's library prints a line for every step that fails
// (no card, no default device): the one line the program prints says what became of it.
class QuietAlsa {
  public:
#if defined(ZB_HAVE_ALSA)
    QuietAlsa() {
        snd_lib_error_set_handler(&IgnoreAlsaError);
    }
    // ALSA's own handler again.
    ~QuietAlsa() {
        snd_lib_error_set_handler(nullptr);
    }
#else
    QuietAlsa() = default;
#endif
    QuietAlsa(const QuietAlsa&) = delete;
    QuietAlsa& operator=(const QuietAlsa&) = delete;
};
}  // namespace

SdlAudioDevice::~SdlAudioDevice() {
    Close();
    if (subsystem_) SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

int SdlAudioDevice::BufferFrames(int rate) {
    int frames = 256;
    while (frames * 2 <= rate / 20) frames *= 2;
    return frames;
}

bool SdlAudioDevice::OpenHost(int rate, std::string& why) {
    [[maybe_unused]] const QuietAlsa quiet;
    if (!subsystem_) {
        if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
            why = SDL_GetError();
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
        why = SDL_GetError();
        return false;
    }
    return true;
}

bool SdlAudioDevice::Open(int rate) {
    Close();
    if (rate <= 0) return false;
    // Before the host output pulls: a WAV file starts again at this rate.
    if (tap_) tap_->Opened(rate);
    rate_ = rate;
    pull_.Restart(pc().now);
    std::string why;
    if (OpenHost(rate, why)) {
        SDL_PauseAudioDevice(device_, paused_ ? 1 : 0);
        return true;
    }
    // The emulated card is there whatever the host has: the show goes on without sound. The
    // line reaches the viewer's status as well as standard error.
    if (!warned_) {
        UserMessage("zembrola: no audio output (" + Printable(why) + "); playing silently");
        warned_ = true;
    }
    silent_ = true;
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

void SdlAudioDevice::SetTap(AudioTap* tap) {
    if (device_ == 0) {
        tap_ = tap;
        return;
    }
    SDL_LockAudioDevice(device_);
    tap_ = tap;
    SDL_UnlockAudioDevice(device_);
}

void SdlAudioDevice::SetVirtual(bool on) {
    if (on == virtual_) return;
    if (device_ == 0) {
        virtual_ = on;
        return;
    }
    SDL_LockAudioDevice(device_);
    if (on && !silent_) {
        // Counted from now: the host output has pulled everything before.
        pull_.Restart(pc().now);
    }
    virtual_ = on;
    SDL_UnlockAudioDevice(device_);
}

void SdlAudioDevice::SetMuted(bool muted) {
    if (device_ == 0) {
        muted_ = muted;
        return;
    }
    SDL_LockAudioDevice(device_);
    muted_ = muted;
    SDL_UnlockAudioDevice(device_);
}

void SdlAudioDevice::SetVolume(double volume) {
    const int gain = GainOf(volume);
    if (device_ != 0) SDL_LockAudioDevice(device_);
    gain_ = gain;
    if (device_ != 0) SDL_UnlockAudioDevice(device_);
}

void SdlAudioDevice::SetPaused(bool paused) {
    paused_ = paused;
    // SDL takes the device's lock: once this returns, no callback runs until the resume.
    if (device_ != 0) SDL_PauseAudioDevice(device_, paused ? 1 : 0);
}

bool SdlAudioDevice::MusicPosition(int& order, int& row) const {
    if (device_ != 0) SDL_LockAudioDevice(device_);
    const auto* player = dynamic_cast<const ModulePlayer*>(source_);
    const bool known = player && player->Position(order, row);
    if (device_ != 0) SDL_UnlockAudioDevice(device_);
    return known;
}

void SdlAudioDevice::Close() {
    if (device_ != 0) {
        SDL_CloseAudioDevice(device_);  // waits for the callback to finish
        device_ = 0;
    }
    silent_ = false;
    rate_ = 0;
}

void SdlAudioDevice::AdvanceTo(uint64_t dots) {
    if (!silent_ && !virtual_) return;
    pull_.AdvanceTo(dots, rate_, source_, [this](const int16_t* stereo, size_t frames) {
        if (!virtual_ && tap_) tap_->Take(stereo, frames, rate_);
    });
}

void SdlAudioDevice::Callback(void* self, Uint8* stream, int len) {
    auto* dev = static_cast<SdlAudioDevice*>(self);
    const size_t frames = static_cast<size_t>(len) / (2 * sizeof(int16_t));
    auto* samples = reinterpret_cast<int16_t*>(stream);
    if (dev->virtual_) {
        std::memset(stream, 0, static_cast<size_t>(len));
        return;
    }
    if (dev->source_ && frames > 0) {
        dev->source_->Render(samples, frames);
    } else {
        std::memset(stream, 0, static_cast<size_t>(len));
    }
    if (dev->tap_) dev->tap_->Take(samples, frames, dev->rate_);
    if (dev->muted_) {
        std::memset(stream, 0, static_cast<size_t>(len));
    } else {
        ApplyGain(samples, 2 * frames, dev->gain_);  // only what is heard: the WAV keeps the mix
    }
}

}  // namespace zb
