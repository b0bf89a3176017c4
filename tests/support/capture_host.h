// A virtual-time host for tests: records what every retrace showed and presses keys at chosen
// retraces or after a number of clock polls.
#pragma once
#include <cstdint>
#include <functional>
#include <map>
#include <vector>

#include "platform/host.h"
#include "platform/keyboard.h"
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
    // Called at the start of every WaitRetrace (after the keys are pressed).
    std::function<void(Machine&, uint64_t)> on_retrace;

    uint64_t PollTime(uint64_t) override {
        ++polls;
        Press(pc(), keys_at_poll, polls);
        return VirtualPollTime(pc());
    }
    void SleepUntil(uint64_t) override {}
    void FrameShown(const Picture& pic, uint64_t retrace) override {
        if (keep_pictures && retrace) pictures[retrace] = pic;
    }
    void PumpEvents(Machine&) override {}
    void RetraceBegins(Machine& m, uint64_t retrace) override {
        if (keep_dac) dac_at_retrace.push_back(m.vga.dac.rgb);
        Press(m, keys_at_retrace, retrace);
        if (on_retrace) on_retrace(m, retrace);
    }
    void WaitForInput(Machine&) override { NoMoreInput(); }

  private:
    static void Press(Machine& m, std::multimap<uint64_t, uint16_t>& keys, uint64_t n) {
        auto [lo, hi] = keys.equal_range(n);
        for (auto it = lo; it != hi; ++it) m.keyboard.Push(it->second);
        keys.erase(lo, hi);
    }
};

}  // namespace zb::test
