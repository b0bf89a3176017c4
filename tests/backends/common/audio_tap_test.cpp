// The headless device and its tap: a tap installed takes the sound (every frame, in step with
// virtual time, the owed renders made first); held, it is told of each opening and gets no
// frames; without one nothing takes the sound.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "backends/common/headless_audio.h"
#include "platform/timing.h"
#include "support/machine_fixture.h"

namespace zb {
namespace {

// Counts up from 0 in every frame it renders (left), so the frames say where the source was.
class CounterSource final : public AudioSource {
  public:
    void Render(int16_t* out, size_t frames) override {
        for (size_t i = 0; i < frames; ++i) {
            out[2 * i] = static_cast<int16_t>(next_);
            out[2 * i + 1] = 0;
            ++next_;
        }
    }
    int64_t next_ = 0;
};

// Keeps what it is given.
class KeepingTap final : public AudioTap {
  public:
    void Take(const int16_t* stereo, size_t frames, int rate) override {
        for (size_t i = 0; i < frames; ++i) left.push_back(stereo[2 * i]);
        rates.push_back(rate);
    }
    void Opened(int rate) override { opened.push_back(rate); }
    std::vector<int16_t> left;
    std::vector<int> rates, opened;
};

class HeadlessTapTest : public test::MachineTest {};

TEST_F(HeadlessTapTest, ATapTakesEveryFrameFromWhenItIsInstalledOrReleased) {
    struct Case {
        const char* name;
        bool tap_from_start;  // installed before Open (else after the first second)
        bool held;            // held for the first second, then released
        size_t first_frame;   // the source's frame the tap begins with
        size_t frames;        // frames the tap gets in three seconds
        std::vector<int> opened;
    };
    const Case cases[] = {
        {"installed from the start", true, false, 0, 3 * 11025, {11025}},
        {"installed later", false, false, 11025, 2 * 11025, {}},
        {"held, then released", true, true, 11025, 2 * 11025, {11025}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const uint64_t t0 = machine.now;
        auto device = MakeHeadlessAudioDevice();
        KeepingTap tap;
        CounterSource source;
        if (c.tap_from_start) device->SetTap(&tap);
        device->HoldOutput(c.held);
        ASSERT_TRUE(device->Open(11025));
        device->SetSource(&source);
        device->AdvanceTo(t0 + kDotsPerSecond);
        if (c.tap_from_start && !c.held) {
            EXPECT_EQ(tap.left.size(), 11025u);
        } else {
            EXPECT_TRUE(tap.left.empty()) << "frames before the tap takes them";
            EXPECT_EQ(source.next_, 0) << "nothing takes the sound: nothing rendered";
        }
        if (!c.tap_from_start) device->SetTap(&tap);
        device->HoldOutput(false);
        device->AdvanceTo(t0 + 3 * kDotsPerSecond);
        EXPECT_EQ(source.next_, 3 * 11025) << "the owed frames are rendered first";
        ASSERT_EQ(tap.left.size(), c.frames);
        EXPECT_EQ(tap.left.front(), static_cast<int16_t>(c.first_frame));
        EXPECT_EQ(tap.left.back(), static_cast<int16_t>(3 * 11025 - 1));
        EXPECT_EQ(tap.opened, c.opened);
        for (int rate : tap.rates) ASSERT_EQ(rate, 11025);
        device->SetTap(nullptr);
        device->AdvanceTo(t0 + 4 * kDotsPerSecond);
        EXPECT_EQ(tap.left.size(), c.frames) << "a tap taken away gets nothing";
        EXPECT_EQ(source.next_, 3 * 11025) << "nothing takes the sound any more";
        EXPECT_EQ(device->OwedFrames(), 11025u);
    }
}

TEST_F(HeadlessTapTest, EveryOpeningIsToldToTheTapHeldOrNot) {
    for (const bool held : {false, true}) {
        SCOPED_TRACE(held ? "held" : "not held");
        auto device = MakeHeadlessAudioDevice();
        KeepingTap tap;
        device->SetTap(&tap);
        device->HoldOutput(held);
        ASSERT_TRUE(device->Open(22050));
        device->Close();
        ASSERT_TRUE(device->Open(44100));
        EXPECT_FALSE(device->Open(0));
        EXPECT_EQ(tap.opened, (std::vector<int>{22050, 44100}));
    }
}

}  // namespace
}  // namespace zb
