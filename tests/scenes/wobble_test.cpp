#include "scenes/wobble.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <random>
#include <vector>

#include "display/palette.h"
#include "runtime/show_state.h"
#include "scene_fixture.h"

namespace zb {
namespace {

// One period of the wave, for P mod 40 = 0..39.
constexpr std::array<int16_t, 40> kPeriod = {3,  3,  3,  3,  2,  2,  2,  1,  1,  0,  0,  0,  -1, -1,
                                             -2, -2, -2, -3, -3, -3, -3, -3, -3, -3, -2, -2, -2, -1,
                                             -1, 0,  0,  0,  1,  1,  2,  2,  2,  3,  3,  3};

class WobbleTest : public test::SceneTest {
  protected:
    // A picture whose pixel (x, y) has value f(x, y), all below 192 so that they are literals.
    static std::vector<uint8_t> Picture() {
        std::vector<uint8_t> px(64000);
        for (int y = 0; y < 200; ++y) {
            for (int x = 0; x < 320; ++x)
                px[y * 320 + x] = static_cast<uint8_t>((x * 3 + y * 7) % 190 + 1);
        }
        return px;
    }
    static uint8_t Pal(int i) { return static_cast<uint8_t>((i * 5 + 3) & 0xFC); }
};

TEST_F(WobbleTest, TableRepeatsEveryFortyIndicesFromThePhase) {
    std::vector<uint8_t> dest(65536);
    for (int16_t phase :
         {int16_t{0}, int16_t{1}, int16_t{17}, int16_t{300}, int16_t{-5}, int16_t{32760}}) {
        SCOPED_TRACE(phase);
        gWobble.WobblePhase = phase;
        WobbleRemap(gShow.BackBuffer, dest.data());
        for (int i = 0; i < 320; ++i) {
            // P is the 16-bit sum: past 32767 it continues from -32768.
            const auto p = static_cast<int16_t>(phase + i);
            ASSERT_EQ(gWobble.WobbleTable[i], kPeriod[((p % 40) + 40) % 40]) << i;
        }
        EXPECT_EQ(gWobble.WobblePhase, static_cast<int16_t>(phase + 1));
    }
}

TEST_F(WobbleTest, FirstFramesFetchRowsAndColumnsAsTheWaveSays) {
    std::vector<uint8_t> rows(65536), cols(65536);
    for (int y = 0; y < 200; ++y) {
        for (int x = 0; x < 320; ++x)
            rows[y * 320 + x] = static_cast<uint8_t>(y),
                           cols[y * 320 + x] = static_cast<uint8_t>(x);
    }
    std::vector<uint8_t> dest(65536, 0xEE);

    WobbleRemap(rows.data(), dest.data());  // phase 0
    EXPECT_EQ(dest[3 * 320 + 100], 6);      // row 3 from row 6
    EXPECT_EQ(dest[10 * 320 + 100], 10);    // row 10 from row 10
    gWobble.WobblePhase = 0;
    WobbleRemap(cols.data(), dest.data());
    EXPECT_EQ(dest[50 * 320 + 3], 6);    // column 3 from column 6
    EXPECT_EQ(dest[50 * 320 + 14], 12);  // index 14: -2

    WobbleRemap(rows.data(), dest.data());  // phase 1: index 3 has P = 4
    EXPECT_EQ(gWobble.WobbleTable[3], 2);
    EXPECT_EQ(dest[3 * 320 + 100], 5);

    for (int y = 0; y < 200; ++y) {
        for (int x = 0; x < 320; ++x) {
            const bool border = y < 3 || y > 196 || x < 3 || x > 316;
            if (border) {
                ASSERT_EQ(dest[y * 320 + x], 0xEE) << x << "," << y;
            }
        }
    }
    EXPECT_TRUE(std::all_of(dest.begin() + 64000, dest.end(), [](uint8_t v) { return v == 0xEE; }));
}

// The shuffled remap against the pixel-by-pixel one, over the whole destination block, for
// phases covering the whole wave and its 16-bit wrap, on noise and on a ramp of columns.
TEST_F(WobbleTest, RemapMatchesThePixelByPixelReference) {
    std::mt19937 rng(5);
    std::vector<uint8_t> noise(65536), ramp(65536);
    for (uint32_t i = 0; i < 65536; ++i) {
        noise[i] = static_cast<uint8_t>(rng());
        ramp[i] = static_cast<uint8_t>(i % 320);
    }
    std::vector<int16_t> phases = {0, 1, 32767, -32768, -1};
    for (int i = 0; i < 40; ++i) phases.push_back(static_cast<int16_t>(rng()));
    for (const auto* source : {&noise, &ramp}) {
        for (const int16_t phase : phases) {
            SCOPED_TRACE(phase);
            std::vector<uint8_t> got(65536), want(65536);
            for (uint32_t i = 0; i < 65536; ++i) got[i] = want[i] = static_cast<uint8_t>(rng());
            gWobble.WobblePhase = phase;
            WobbleRemap(const_cast<uint8_t*>(source->data()), got.data());
            // The table the remap just built.
            WobbleRemapReference(const_cast<uint8_t*>(source->data()), want.data());
            ASSERT_EQ(got, want);
        }
    }
}

TEST_F(WobbleTest, SceneRipplesThenPutsTheStraightPictureBack) {
    const std::vector<uint8_t> picture = Picture();
    SetFiles(
        {{"stuff/pic.pcx", test::PcxFile::Encoded(320, 200, picture, test::Shifted(Pal)).Bytes()}});
    struct Case {
        uint64_t key_at;  // 0: no key
        uint64_t frames;
    };
    int16_t phase = 0;
    for (const Case c : {Case{0, 301}, Case{40, 40}, Case{1, 1}}) {
        SCOPED_TRACE(c.key_at);
        machine.retraces = 0;
        std::fill_n(ScreenBytes(), 65536, 0xEE);
        if (c.key_at) KeyAt(c.key_at);
        // During the ripple the border still shows what the screen held.
        bool border_kept = true;
        host.on_retrace = [&](Machine& m, uint64_t r) {
            if (r < 2) return;
            for (int x = 0; x < 320; ++x) border_kept &= m.vga.graphics[x] == 0xEE;
            for (int y = 0; y < 200; ++y) border_kept &= m.vga.graphics[y * 320 + 319] == 0xEE;
        };

        WobbleScene();

        EXPECT_EQ(machine.retraces, c.frames);
        phase = static_cast<int16_t>(phase + c.frames);
        EXPECT_EQ(gWobble.WobblePhase, phase);  // never reset between runs
        EXPECT_TRUE(border_kept);
        EXPECT_TRUE(std::equal(picture.begin() + 2, picture.end(), ScreenBytes() + 2));
        EXPECT_EQ(machine.vga.dac.rgb, test::Shifted(Pal));
        EXPECT_TRUE(machine.keyboard.Empty());
    }
}

TEST_F(WobbleTest, WithoutItsPictureTheSceneRipplesBlack) {
    std::fill_n(gShow.BackBuffer, kFrameBytes, 9);
    std::fill_n(ScreenBytes(), kFrameBytes, 0xEE);
    const auto dac = machine.vga.dac.rgb;
    KeyAt(3);
    WobbleScene();
    EXPECT_EQ(machine.vga.dac.rgb, dac);  // no palette to load: the colours stay
    EXPECT_EQ(machine.retraces, 3u);
    EXPECT_TRUE(std::all_of(ScreenBytes() + 2, ScreenBytes() + kFrameBytes,
                            [](uint8_t v) { return v == 0; }));
}

}  // namespace
}  // namespace zb
