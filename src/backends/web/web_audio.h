// Sound through Web Audio: the page's AudioContext runs at the card's rate and pulls the mix
// through zb_web_audio_render on the browser's own thread, between the show's turns (the
// module has one thread, so the source is never called while the show runs). Browsers start a
// context only after a user gesture: the page resumes it at the first key press.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/audio.h"

namespace zb {

class WebAudioDevice final : public AudioDevice {
  public:
    ~WebAudioDevice() override;
    bool Open(int rate) override;
    bool IsOpen() const override { return rate_ != 0; }
    int Rate() const override { return rate_; }
    void SetSource(AudioSource* source) override { source_ = source; }
    void Close() override;

    // `frames` stereo frames of the mix (silence without a source or when closed); the pointer
    // holds until the next call.
    const int16_t* Render(size_t frames);

  private:
    int rate_ = 0;
    AudioSource* source_ = nullptr;
    std::vector<int16_t> buffer_;
};

}  // namespace zb
