// Sound through Web Audio: the page's AudioContext runs at the card's rate and pulls the mix
// through zb_web_audio_render on the browser's own thread, between the show's turns (the
// module has one thread, so the source is never called while the show runs). Browsers start a
// context only after a user gesture: the page resumes it at the first key press.
// In virtual mode (the fast part of a run before its start point, a step) the page gets silence
// and nothing is pulled for it; the device pulls in step with the machine's clock instead and
// drops the frames, so the music is where it would be heard. Paused, the page gets silence and
// nothing is pulled at all.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include "backends/common/clocked_pull.h"
#include "platform/audio.h"

namespace zb {

class WebAudioDevice;

// The page's side of the sound: open makes its context at `rate` Hz and has it pull from
// `device` (false when it cannot); close drops it.
struct WebAudioPage {
    bool (*open)(WebAudioDevice* device, int rate) = nullptr;
    void (*close)(WebAudioDevice* device) = nullptr;
};

// The page of the browser build (web/zembrola-page.js).
WebAudioPage BrowserAudioPage();

class WebAudioDevice final : public AudioDevice {
  public:
    explicit WebAudioDevice(WebAudioPage page) : page_(page) {}
    ~WebAudioDevice() override;
    WebAudioDevice(const WebAudioDevice&) = delete;
    WebAudioDevice& operator=(const WebAudioDevice&) = delete;

    bool Open(int rate) override;
    bool IsOpen() const override { return rate_ != 0; }
    int Rate() const override { return rate_; }
    void SetSource(AudioSource* source) override { source_ = source; }
    void Close() override;
    void AdvanceTo(uint64_t dots) override;

    // Virtual mode on or off (see above). On from before Open; off, the page goes on pulling
    // from the frame the machine's clock has reached.
    void SetVirtual(bool on);
    void SetPaused(bool paused) { paused_ = paused; }
    // The loudness of what the page plays, 0 (silent: muted) to 1 (the mix as it is).
    void SetGain(double gain);

    // Where the music is (order, row), when the source is a module player.
    bool MusicPosition(int& order, int& row) const;

    // `frames` stereo frames of the mix for the page (silence without a source, when closed,
    // paused or virtual); the pointer holds until the next call.
    const int16_t* Render(size_t frames);

  private:
    WebAudioPage page_;
    int rate_ = 0;
    AudioSource* source_ = nullptr;
    bool virtual_ = false;
    bool paused_ = false;
    int gain_ = kFullGain;
    // In virtual mode: the machine time it is counted from, and the frames pulled since.
    ClockedPull pull_;
    std::vector<int16_t> buffer_;  // what Render hands the page
};

}  // namespace zb
