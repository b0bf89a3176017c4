// A machine with the display library started, a capturing host, and the small BMP files the
// title screen reads.
#pragma once
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "display/frame.h"
#include "display/points3d.h"
#include "scenes/title.h"
#include "support/capture_host.h"
#include "support/machine_fixture.h"
#include "support/picture_files.h"

namespace zb::test {

struct Rgb8 {
    uint8_t r, g, b;  // 8-bit colour-table values
};

// A well-formed BMP of width x rows pixels given in file order (bottom row first; none: all 0)
// whose colour table holds colour(k), reduced to the 6 bits the readers keep.
inline std::vector<uint8_t> MakeBmp(int width, int rows, const std::function<Rgb8(int)>& colour,
                                    const std::vector<uint8_t>& stored = {}) {
    Palette6 pal{};
    for (int i = 0; i < 256; ++i) {
        const Rgb8 c = colour(i);
        pal[3 * i] = c.r >> 2, pal[3 * i + 1] = c.g >> 2, pal[3 * i + 2] = c.b >> 2;
    }
    return BmpFile::Encoded(width, rows, FlipRows(stored, width), pal);
}

// Presents pixels: 3960 bytes, all of them 100 or above except every 7th, the key colour 64.
inline std::vector<uint8_t> PresentsBytes() {
    std::vector<uint8_t> p(3960);
    for (size_t k = 0; k < p.size(); ++k)
        p[k] = k % 7 == 0 ? 64 : static_cast<uint8_t>(100 + k % 150);
    return p;
}

inline Rgb8 LogoColour(int i) {
    return {static_cast<uint8_t>(i), 7, static_cast<uint8_t>(255 - i)};
}
// Has a zero component (red of entry 0).
inline Rgb8 StormColour(int i) {
    return {static_cast<uint8_t>(i * 4 % 256), static_cast<uint8_t>(128 + i / 2), 200};
}
// Every component of entries 0..192 is at least 2 in 6-bit terms.
inline Rgb8 BrightStormColour(int i) {
    return {static_cast<uint8_t>(8 + i), static_cast<uint8_t>(8 + i / 2), 255};
}
inline Rgb8 PresentsColour(int i) {
    return {9, static_cast<uint8_t>(i), 40};
}

class CloudTest : public MachineTest {
  protected:
    CloudTest() {
        machine.host = &host;
        InitDisplay();
        InitTrig();
        gTitle.CloudSeed.reset();
    }
    ~CloudTest() override {
        machine.host = nullptr;
        gTitle.CloudSeed.reset();
    }
    void SetTitleFiles(Rgb8 (*storm)(int) = StormColour) {
        SetFiles({{"stuff/logo.bmp", MakeBmp(320, 200, LogoColour)},
                  {"stuff/storm.bmp", MakeBmp(320, 200, storm)},
                  {"stuff/presents.bmp", MakeBmp(180, 22, PresentsColour, PresentsBytes())}});
    }
    // WaitRetrace calls made by `f`.
    uint64_t Retraces(const std::function<void()>& f) {
        const uint64_t before = machine.retraces;
        f();
        return machine.retraces - before;
    }

    CaptureHost host;
};

}  // namespace zb::test
