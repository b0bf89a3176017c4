// The virtual-time front end: no window and no audio device of the host. The session runs the
// show as fast as the processor allows (a retrace wait is one frame of machine time, a clock
// poll 1 ms); nothing is shown; the sound output is an optional device that renders in step
// with virtual time (for a WAV file or a recording).
#pragma once
#include <cstdint>
#include <memory>

#include "platform/audio.h"
#include "session/frontend.h"

namespace zb {

class HeadlessFrontend final : public Frontend {
  public:
    // `audio` may be nullptr: no sound output.
    explicit HeadlessFrontend(std::unique_ptr<AudioDevice> audio) : audio_(std::move(audio)) {}

    bool RealTime() const override { return false; }
    int64_t NowNs() override { return 0; }
    void SleepUntilNs(int64_t) override {}
    void WaitForEvents(int) override {}
    void Poll(FrontInput&) override {}
    bool WantsRetraceFrame(uint64_t) const override { return false; }
    bool ShowsEveryFrame() const override { return false; }
    void Present(const Picture&, const FrameFacts&) override {}
    AudioDevice* Audio() override { return audio_.get(); }

  private:
    std::unique_ptr<AudioDevice> audio_;
};

}  // namespace zb
