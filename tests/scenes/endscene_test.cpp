/*
 * Runs EndScene on a generated picture and checks its timing by counting retraces: a fade of 64, a
 * hold of 801 and a second fade of 64, 929 together. The captured DAC shows which palette each
 * stage ran under, and the screen is compared with BackBuffer, onto which the picture is laid with
 * values 0 and 14 left out. Further tests press keys at chosen retraces and leave the picture file
 * out.
 */
#include "scenes/endscene.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "display/palette.h"
#include "runtime/show_state.h"
#include "scene_fixture.h"

namespace zb {
namespace {

class EndSceneTest : public test::SceneTest {
  protected:
    // Stored row s (0 = the picture's bottom), column x; includes the transparent 0 and 14.
    static uint8_t Stored(int s, int x) { return static_cast<uint8_t>((s * 3 + x) % 256); }
    static std::array<uint8_t, 3> Rgb(int k) {
        return {static_cast<uint8_t>(k), static_cast<uint8_t>(255 - k),
                static_cast<uint8_t>(k * 5)};
    }
    void SetUpPicture() {
        std::vector<uint8_t> px;
        for (int s = 0; s < 200; ++s) {
            for (int x = 0; x < 320; ++x) px.push_back(Stored(s, x));
        }
        SetFiles({{"stuff/end.bmp",
                   test::BmpFile::Encoded(320, 200, test::FlipRows(px, 320), EndPalette())}});
    }
    static Palette EndPalette() {
        Palette p{};
        for (int k = 0; k < 256; ++k) {
            for (int c = 0; c < 3; ++c) p[3 * k + c] = Rgb(k)[c] >> 2;
        }
        return p;
    }
};

TEST_F(EndSceneTest, FadesShowsThePictureOverTheLastFrameAndFadesAgain) {
    SetUpPicture();
    std::fill_n(gShow.BackBuffer, kFrameBytes, 0x33);  // the last rotozoom frame
    // A uniform grey gives the first fade something to darken, so black at its end is a real
    // result.
    for (int i = 0; i < 768; ++i) machine.vga.dac.rgb[i] = 40;
    host.keep_dac = true;

    EndScene();

    ASSERT_EQ(machine.retraces, 64u + 801u + 64u);
    // The hold runs under the picture's palette; the fades end black.
    const Palette end = EndPalette();
    // Entry r belongs to retrace r + 1, so the hold covers entries 64..864 and entry 63 is the
    // last of the first fade.
    for (size_t r = 64; r < 64 + 801; ++r) ASSERT_EQ(host.dac_at_retrace[r], end) << r;
    EXPECT_TRUE(std::all_of(machine.vga.dac.rgb.begin(), machine.vga.dac.rgb.end(),
                            [](uint8_t c) { return c == 0; }));
    EXPECT_TRUE(std::all_of(host.dac_at_retrace[63].begin(), host.dac_at_retrace[63].end(),
                            [](uint8_t c) { return c == 0; }));
    // Screen rows 199..1 hold stored rows 0..198; row 0 and values 0 and 14 keep the frame.
    for (int y = 0; y < 200; ++y) {
        for (int x = 0; x < 320; ++x) {
            const uint8_t v = y == 0 ? 0 : Stored(199 - y, x);
            const uint8_t want = (v == 0 || v == 14) ? 0x33 : v;
            ASSERT_EQ(ScreenBytes()[y * 320 + x], want) << x << "," << y;
        }
    }
    EXPECT_TRUE(std::equal(gShow.BackBuffer, gShow.BackBuffer + kFrameBytes, ScreenBytes()));
}

TEST_F(EndSceneTest, AKeyShortensOnlyTheHold) {
    SetUpPicture();
    struct Case {
        uint64_t key_at;
        uint64_t retraces;
    };
    // A key during the first fade, at 10 or 64, waits in the buffer and ends the hold after one
    // retrace, as does one at 65. A key at 300 ends it there, giving 364. One at 900 falls in the
    // second fade, which began after 865, and changes nothing.
    for (const Case c : {Case{10, 64 + 1 + 64}, Case{64, 64 + 1 + 64}, Case{65, 64 + 1 + 64},
                         Case{300, 300 + 64}, Case{900, 929}}) {
        SCOPED_TRACE(c.key_at);
        machine.retraces = 0;
        KeyAt(c.key_at);
        EndScene();
        EXPECT_EQ(machine.retraces, c.retraces);
        EXPECT_TRUE(machine.keyboard.Empty());
    }
}

TEST_F(EndSceneTest, WithoutItsPictureTheHoldAndFadesStillRun) {
    std::fill_n(gShow.BackBuffer, kFrameBytes, 0x33);
    std::fill_n(ScreenBytes(), kFrameBytes, 0x44);
    EndScene();
    EXPECT_EQ(machine.retraces, 929u);
    EXPECT_TRUE(std::all_of(ScreenBytes(), ScreenBytes() + kFrameBytes,
                            [](uint8_t v) { return v == 0x33; }));
}

}  // namespace
}  // namespace zb
