// SDL audio output: interleaved signed 16-bit stereo pulled by SDL's audio thread from the
// installed source, with a buffer of at most 50 ms.
#pragma once
#include <SDL.h>

#include "platform/audio.h"

namespace zb {

class SdlAudioDevice final : public AudioDevice {
  public:
    SdlAudioDevice() = default;
    ~SdlAudioDevice() override;
    SdlAudioDevice(const SdlAudioDevice&) = delete;
    SdlAudioDevice& operator=(const SdlAudioDevice&) = delete;

    bool Open(int rate) override;
    bool IsOpen() const override { return device_ != 0; }
    int Rate() const override { return rate_; }
    void SetSource(AudioSource* source) override;
    void Close() override;

    // Frames per buffer for a rate: the largest power of two within 50 ms.
    static int BufferFrames(int rate);

  private:
    static void Callback(void* self, Uint8* stream, int len);

    SDL_AudioDeviceID device_ = 0;
    int rate_ = 0;
    bool subsystem_ = false;
    AudioSource* source_ = nullptr;
};

}  // namespace zb
