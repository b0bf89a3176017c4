// Small picture files built in memory and the state the show is in when the last four scenes
// start (mode 13h, BackBuffer allocated, a virtual host that presses keys at chosen retraces).
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <vector>

#include "display/frame.h"
#include "platform/keyboard.h"
#include "runtime/heapmem.h"
#include "runtime/show_state.h"
#include "support/capture_host.h"
#include "support/machine_fixture.h"

namespace zb::test {

// An 8-bit PCX of `width` x `rows` pixels (row-major). Values below 192 are stored as literal
// bytes, others as runs of one; palette entry k component c is pal(3k + c) (8-bit).
inline std::vector<uint8_t> MakePcx(uint16_t width, uint16_t rows, const std::vector<uint8_t>& px,
                                    const std::function<uint8_t(int)>& pal) {
    std::vector<uint8_t> f(128, 0);
    f[0] = 10, f[1] = 5, f[2] = 1, f[3] = 8;
    auto put16 = [&](int at, uint16_t v) {
        f[at] = static_cast<uint8_t>(v), f[at + 1] = static_cast<uint8_t>(v >> 8);
    };
    put16(8, static_cast<uint16_t>(width - 1));
    put16(10, static_cast<uint16_t>(rows - 1));
    f[65] = 1;
    put16(66, width);
    for (uint8_t v : px) {
        if (v >= 192) f.push_back(0xC1);
        f.push_back(v);
    }
    f.push_back(12);
    for (int i = 0; i < 768; ++i) f.push_back(pal(i));
    return f;
}

// A BMP as the readers take it: 54 unread header bytes, 256 colour-table entries (blue, green,
// red, 0) from rgb(k), then the pixel bytes as given.
inline std::vector<uint8_t> MakeBmp(const std::vector<uint8_t>& pixels,
                                    const std::function<std::array<uint8_t, 3>(int)>& rgb) {
    std::vector<uint8_t> f(54, 0);
    f[0] = 'B', f[1] = 'M';
    for (int k = 0; k < 256; ++k) {
        const auto c = rgb(k);
        f.insert(f.end(), {c[2], c[1], c[0], 0});
    }
    f.insert(f.end(), pixels.begin(), pixels.end());
    return f;
}

// A PCX palette as LoadPCX hands it over (6-bit).
inline Palette Shifted(const std::function<uint8_t(int)>& pal) {
    Palette p{};
    for (int i = 0; i < 768; ++i) p[i] = static_cast<uint8_t>(pal(i) >> 2);
    return p;
}

class SceneTest : public MachineTest {
  protected:
    void SetUp() override {
        machine.host = &host;
        InitDisplay();
        SetMode(0x13);
        gShow.BackBuffer = AllocAligned(kFrameBytes);
        ASSERT_NE(gShow.BackBuffer, nullptr);
        machine.retraces = 0;
    }
    void KeyAt(uint64_t retrace) { host.keys_at_retrace.emplace(retrace, KeyWordForChar('x')); }
    uint8_t* ScreenBytes() { return machine.vga.graphics.get(); }

    CaptureHost host;
};

}  // namespace zb::test
