// A virtual-time host for tests: records what every retrace showed, hands each retrace and
// each composed frame to callbacks, and presses keys at chosen retraces or after a number of
// clock polls.
#pragma once
#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/host.h"
#include "platform/machine.h"

namespace zb::test {

class CaptureHost : public Host {
  public:
    // Pictures handed over by WaitRetrace calls, by retrace number (only when keep_pictures).
    std::map<uint64_t, Picture> pictures;
    bool keep_pictures = false;
    // DAC contents at the start of every WaitRetrace call, in call order.
    std::vector<std::array<uint8_t, 768>> dac_at_retrace;
    bool keep_dac = false;
    // Keys pressed when the given WaitRetrace call begins.
    std::multimap<uint64_t, uint16_t> keys_at_retrace;
    // Keys pressed after the given number of clock/keyboard polls.
    std::multimap<uint64_t, uint16_t> keys_at_poll;
    uint64_t polls = 0;
    // Called as WaitRetrace call `retrace` begins (after the keys are pressed): the scene has
    // built its next frame.
    std::function<void(Machine&, uint64_t)> on_retrace;
    // The picture the display showed during the frame that retrace `retrace` ends.
    std::function<void(const Picture&, uint64_t)> on_frame;

    // Every key that landed, the first output failure ("" for none) and how many were told.
    std::vector<LandedKey> landed;
    std::string output_error;
    int output_failures = 0;

    uint64_t PollTime(uint64_t) override;
    void SleepUntil(uint64_t) override {}
    // Retrace frames only.
    Picture* PictureFor(uint64_t retrace) override { return retrace != 0 ? &picture_ : nullptr; }
    void FrameShown(const Picture& pic, uint64_t retrace) override;
    void PumpEvents(Machine&) override {}
    void RetraceBegins(Machine& m, uint64_t retrace) override;
    void WaitForInput(Machine&) override { NoMoreInput(); }
    void KeyLanded(const LandedKey& key) override { landed.push_back(key); }
    void OutputFailed(const std::string& message) override {
        ++output_failures;
        if (output_error.empty()) output_error = message;
    }

  private:
    Picture picture_;
    static void Press(Machine& m, std::multimap<uint64_t, uint16_t>& keys, uint64_t n);
};

// The state the show is in when a graphics scene starts: mode 13h, the display library set
// up, the shared BackBuffer allocated and clear.
void EnterGraphicsShow();

}  // namespace zb::test
