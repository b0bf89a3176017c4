// A virtual-time host for scene tests: hands each retrace and each composed frame to callbacks,
// so a test can press keys at a given retrace and look at what the display showed.
#pragma once
#include <cstdint>
#include <functional>

#include "display/frame.h"
#include "display/text.h"
#include "platform/host.h"
#include "platform/machine.h"
#include "runtime/heapmem.h"
#include "runtime/show_state.h"

namespace zb::test {

class CaptureHost : public Host {
  public:
    // Called as WaitRetrace call `retrace` begins: the scene has built its next frame.
    std::function<void(Machine&, uint64_t)> on_retrace;
    // The picture the display showed during the frame that retrace `retrace` ends.
    std::function<void(const Picture&, uint64_t)> on_frame;

    uint64_t PollTime(uint64_t) override { return VirtualPollTime(pc()); }
    void SleepUntil(uint64_t) override {}
    void FrameShown(const Picture& pic, uint64_t retrace) override {
        if (on_frame && retrace != 0) on_frame(pic, retrace);
    }
    void PumpEvents(Machine&) override {}
    void RetraceBegins(Machine& m, uint64_t retrace) override {
        if (on_retrace) on_retrace(m, retrace);
    }
    void WaitForInput(Machine&) override { NoMoreInput(); }
};

// The state the show is in when a graphics scene starts: mode 13h, the display library set
// up, the shared BackBuffer allocated and clear.
inline void EnterGraphicsShow() {
    InitDisplay();
    SetMode(0x13);
    gShow.BackBuffer = AllocAligned(kFrameBytes);
    ClearBuffer(FarPtr{gShow.BackBuffer, 0}, kFrameBytes);
}

}  // namespace zb::test
