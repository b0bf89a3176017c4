// The state the show is in when the last four scenes start: mode 13h, BackBuffer allocated,
// a virtual host that presses keys at chosen retraces.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <vector>

#include "display/frame.h"
#include "platform/keyboard.h"
#include "runtime/show_state.h"
#include "support/capture_host.h"
#include "support/machine_fixture.h"
#include "support/picture_files.h"

namespace zb::test {

// The 6-bit palette of 8-bit components pal(i), as a reader hands it over.
inline Palette Shifted(const std::function<uint8_t(int)>& pal) {
    Palette p{};
    for (int i = 0; i < 768; ++i) p[i] = static_cast<uint8_t>(pal(i) >> 2);
    return p;
}

class SceneTest : public MachineTest {
  protected:
    void SetUp() override {
        machine.host = &host;
        EnterGraphicsShow();
        ASSERT_NE(gShow.BackBuffer, nullptr);
        machine.retraces = 0;
    }
    void KeyAt(uint64_t retrace) { host.keys_at_retrace.emplace(retrace, KeyWordForChar('x')); }
    uint8_t* ScreenBytes() { return machine.vga.graphics.get(); }

    CaptureHost host;
};

}  // namespace zb::test
