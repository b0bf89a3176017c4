#include "display/palette.h"

#include <gtest/gtest.h>

#include "support/capture_host.h"
#include "support/machine_fixture.h"

namespace zb {
namespace {

class PaletteTest : public test::MachineTest {
  protected:
    void SetUp() override {
        host.keep_dac = true;
        machine.host = &host;
    }
    void TearDown() override { machine.host = nullptr; }
    // Value of DAC component k written by each step (seen at the start of the next retrace,
    // plus the final state).
    std::vector<int> Steps(int k) {
        std::vector<int> v;
        for (size_t i = 1; i < host.dac_at_retrace.size(); ++i)
            v.push_back(host.dac_at_retrace[i][k]);
        v.push_back(machine.vga.dac.rgb[k]);
        return v;
    }
    test::CaptureHost host;
};

TEST_F(PaletteTest, FadeOutTakesSixtyFourRetracesDownToBlack) {
    Palette p{};
    p[0] = 63;
    p[1] = 1;
    p[2] = 40;
    SetPalette(p);
    FadeOut();
    EXPECT_EQ(machine.retraces, 64u);
    const auto c63 = Steps(0);
    ASSERT_EQ(c63.size(), 64u);
    for (int i = 0; i < 64; ++i) EXPECT_EQ(c63[i], 63 * (63 - i) / 64) << i;
    for (int v : Steps(1)) EXPECT_EQ(v, 0);
    for (uint8_t v : machine.vga.dac.rgb) ASSERT_EQ(v, 0);
}

TEST_F(PaletteTest, FadeOutOfBlackStillWritesSixtyFourSteps) {
    SetPalette(Palette{});
    FadeOut();
    EXPECT_EQ(machine.retraces, 64u);
}

TEST_F(PaletteTest, FadeToWhiteRaisesZeroByOneStepAndKeepsFullIntensity) {
    Palette p{};
    p[3] = 63;
    SetPalette(p);
    FadeToWhite();
    EXPECT_EQ(machine.retraces, 64u);
    const auto zero = Steps(0);
    ASSERT_EQ(zero.size(), 64u);
    for (int level = 1; level <= 64; ++level) EXPECT_EQ(zero[level - 1], 63 * level / 64);
    for (int v : Steps(3)) EXPECT_EQ(v, 63);
    for (uint8_t v : machine.vga.dac.rgb) ASSERT_EQ(v, 63);
}

TEST_F(PaletteTest, BrightenStepReportsWhenEverythingIsWhite) {
    Palette white;
    white.fill(63);
    SetPalette(white);
    EXPECT_TRUE(BrightenStep());
    EXPECT_EQ(machine.vga.dac.rgb, white);
    white[100] = 62;
    SetPalette(white);
    EXPECT_FALSE(BrightenStep());
    EXPECT_TRUE(BrightenStep());
    EXPECT_EQ(machine.retraces, 0u) << "no retrace wait";
}

TEST_F(PaletteTest, SingleEntriesRoundTripThroughTheAutoIncrementingDac) {
    SetColor(17, 1, 2, 63);
    uint8_t r, g, b;
    GetColor(17, r, g, b);
    EXPECT_EQ((std::array<int, 3>{r, g, b}), (std::array<int, 3>{1, 2, 63}));
    Palette p;
    for (int k = 0; k < 768; ++k) p[k] = static_cast<uint8_t>(k % 64);
    SetPalette(p);
    Palette q{};
    GetPalette(q);
    EXPECT_EQ(p, q);
}

}  // namespace
}  // namespace zb
