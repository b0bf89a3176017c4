// The virtual-time front end: no window and no audio device of the host. The session runs the
// show as fast as the processor allows (a retrace wait is one frame of machine time, a clock
// poll 1 ms); nothing is shown; the sound output is an optional device that renders in step
// with virtual time (for a WAV file or a recording).
#pragma once
#include <cstdint>
#include <memory>

#include "backends/common/headless_audio.h"
#include "platform/audio.h"
#include "session/frontend.h"

namespace zb {

class HeadlessFrontend final : public Frontend {
  public:
    // `audio` may be nullptr: no sound output. `held` (the headless device behind `audio`, or
    // nullptr) gives its consumers nothing while the sound is not heard (before a start point).
    explicit HeadlessFrontend(std::unique_ptr<AudioDevice> audio,
                              HeadlessAudioDevice* held = nullptr)
        : audio_(std::move(audio)), held_(held) {}

    bool RealTime() const override { return false; }
    int64_t NowNs() override { return 0; }
    void SleepUntilNs(int64_t) override {}
    void WaitForEvents(int) override {}
    void Poll(FrontInput&) override {}
    bool WantsRetraceFrame(uint64_t) const override { return false; }
    bool ShowsEveryFrame() const override { return false; }
    void Present(const Picture&, const FrameFacts&) override {}
    AudioDevice* Audio() override { return audio_.get(); }
    void SetSound(bool heard, bool, bool, double) override {
        if (held_) held_->HoldOutput(!heard);
    }

  private:
    std::unique_ptr<AudioDevice> audio_;
    HeadlessAudioDevice* held_;
};

}  // namespace zb
