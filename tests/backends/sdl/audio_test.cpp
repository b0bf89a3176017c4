// The SDL audio device pulls from its source (with SDL's dummy driver, no sound card needed).
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <thread>

#include "backends/sdl/sdl_audio.h"

namespace zb {
namespace {

class CountingSource : public AudioSource {
  public:
    std::atomic<size_t> frames{0};
    void Render(int16_t* out, size_t n) override {
        for (size_t i = 0; i < 2 * n; ++i) out[i] = 1000;
        frames += n;
    }
};

TEST(SdlAudio, BuffersStayWithinFiftyMilliseconds) {
    for (int rate : {8000, 11025, 22050, 44100, 48000}) {
        const int frames = SdlAudioDevice::BufferFrames(rate);
        EXPECT_LE(frames * 1000, rate * 50) << rate;
        EXPECT_GT(frames * 2 * 1000, rate * 50) << rate;  // the largest power of two that fits
    }
}

TEST(SdlAudio, OpenedDevicePullsFromItsSource) {
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    SdlAudioDevice dev;
    ASSERT_TRUE(dev.Open(22050));
    EXPECT_TRUE(dev.IsOpen());
    EXPECT_EQ(dev.Rate(), 22050);
    CountingSource src;
    dev.SetSource(&src);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (src.frames.load() == 0 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_GT(src.frames.load(), 0u);
    dev.SetSource(nullptr);
    const size_t after = src.frames.load();
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(src.frames.load(), after);  // a removed source is not called again
    dev.Close();
    EXPECT_FALSE(dev.IsOpen());
    EXPECT_FALSE(dev.Open(0));
}

}  // namespace
}  // namespace zb
