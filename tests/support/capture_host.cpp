#include "support/capture_host.h"

#include "display/frame.h"
#include "display/text.h"
#include "runtime/heapmem.h"
#include "runtime/show_state.h"

namespace zb::test {

uint64_t CaptureHost::PollTime(uint64_t) {
    ++polls;
    Press(pc(), keys_at_poll, polls);
    return VirtualPollTime(pc());
}

void CaptureHost::FrameShown(const Picture& pic, uint64_t retrace) {
    if (retrace == 0) return;
    if (keep_pictures) pictures[retrace] = pic;
    if (on_frame) on_frame(pic, retrace);
}

void CaptureHost::RetraceBegins(Machine& m, uint64_t retrace) {
    if (keep_dac) dac_at_retrace.push_back(m.vga.dac.rgb);
    Press(m, keys_at_retrace, retrace);
    if (on_retrace) on_retrace(m, retrace);
}

void CaptureHost::Press(Machine& m, std::multimap<uint64_t, uint16_t>& keys, uint64_t n) {
    auto [lo, hi] = keys.equal_range(n);
    for (auto it = lo; it != hi; ++it) m.keyboard.Push(it->second);
    keys.erase(lo, hi);
}

void EnterGraphicsShow() {
    InitDisplay();
    SetMode(0x13);
    gShow.BackBuffer = AllocAligned(kFrameBytes);
    ClearBuffer(FarPtr{gShow.BackBuffer, 0}, kFrameBytes);
}

}  // namespace zb::test
