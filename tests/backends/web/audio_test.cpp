// The Web Audio device without a browser: what the page's pulls get, and the virtual mode that
// moves the music on in step with the machine's clock while nothing is heard.
#include <gtest/gtest.h>

#include <algorithm>

#include "backends/sdl/counting_source.h"
#include "backends/web/web_audio.h"
#include "platform/machine.h"
#include "platform/timing.h"

namespace zb {
namespace {

struct FakePage {
    static inline int opened = 0, closed = 0;
    static inline bool refuse = false;
    static WebAudioPage Make() {
        opened = closed = 0;
        refuse = false;
        return {.open = [](WebAudioDevice*, int) { return !refuse && ++opened > 0; },
                .close = [](WebAudioDevice*) { ++closed; }};
    }
};

bool AllEqual(const int16_t* p, size_t frames, int16_t v) {
    return std::all_of(p, p + 2 * frames, [v](int16_t s) { return s == v; });
}

TEST(WebAudio, PagePullsTheSourceOnlyWhileOpenRunningAndNotVirtual) {
    Machine m;
    MachineScope scope(m);
    WebAudioDevice dev(FakePage::Make());
    CountingSource src;
    dev.SetSource(&src);
    EXPECT_TRUE(AllEqual(dev.Render(256), 256, 0)) << "closed: silence";
    EXPECT_EQ(src.frames, 0u);

    FakePage::refuse = true;
    EXPECT_FALSE(dev.Open(22050)) << "the page has no context";
    EXPECT_FALSE(dev.IsOpen());
    FakePage::refuse = false;
    EXPECT_FALSE(dev.Open(0));
    ASSERT_TRUE(dev.Open(22050));
    EXPECT_EQ(FakePage::opened, 1);
    EXPECT_EQ(dev.Rate(), 22050);

    EXPECT_TRUE(AllEqual(dev.Render(256), 256, 1000));
    EXPECT_EQ(src.frames, 256u);

    struct Case {
        bool paused, virt;
    };
    for (const Case c : {Case{true, false}, Case{false, true}, Case{true, true}}) {
        dev.SetPaused(c.paused);
        dev.SetVirtual(c.virt);
        EXPECT_TRUE(AllEqual(dev.Render(512), 512, 0)) << c.paused << c.virt;
        EXPECT_EQ(src.frames, 256u)
            << "nothing pulled: paused " << c.paused << " virtual " << c.virt;
    }
    dev.SetPaused(false);
    dev.SetVirtual(false);
    EXPECT_TRUE(AllEqual(dev.Render(100), 100, 1000)) << "on again";
    EXPECT_EQ(src.frames, 356u);

    dev.Close();
    EXPECT_EQ(FakePage::closed, 1);
    EXPECT_TRUE(AllEqual(dev.Render(64), 64, 0));
    EXPECT_EQ(src.frames, 356u);
}

// Virtual, the device has pulled floor((t - t0) x rate / dot clock) frames at AdvanceTo(t),
// t0 being where the mode (or, when it was on before, the device) began; running, AdvanceTo
// pulls nothing (the page does).
TEST(WebAudio, VirtualModePullsInStepWithTheMachineClock) {
    Machine m;
    MachineScope scope(m);
    WebAudioDevice dev(FakePage::Make());
    CountingSource src;
    dev.SetSource(&src);
    dev.SetVirtual(true);  // before Open: counted from Open
    m.now = 5 * kDotsPerSecond;
    ASSERT_TRUE(dev.Open(44100));
    dev.AdvanceTo(m.now + kDotsPerSecond / 2);
    EXPECT_EQ(src.frames, 22050u);
    dev.AdvanceTo(m.now + kDotsPerSecond / 4);  // time never runs back
    EXPECT_EQ(src.frames, 22050u);
    const uint64_t odd = 3 * kDotsPerSecond + 12345;  // pulls that end between frames
    dev.AdvanceTo(m.now + odd);
    EXPECT_EQ(src.frames, odd * 44100 / kDotsPerSecond);

    dev.SetVirtual(false);
    const size_t before = src.frames;
    dev.AdvanceTo(m.now + 10 * kDotsPerSecond);
    EXPECT_EQ(src.frames, before) << "running, only the page pulls";

    // On again: counted from the machine's time at that moment.
    m.now += 20 * kDotsPerSecond;
    dev.SetVirtual(true);
    dev.AdvanceTo(m.now + kDotsPerSecond);
    EXPECT_EQ(src.frames, before + 44100);

    dev.SetSource(nullptr);  // no source: the clock still moves on, nothing is called
    dev.AdvanceTo(m.now + 2 * kDotsPerSecond);
    dev.SetSource(&src);
    dev.AdvanceTo(m.now + 3 * kDotsPerSecond);
    EXPECT_EQ(src.frames, before + 2 * 44100);
}

}  // namespace
}  // namespace zb
