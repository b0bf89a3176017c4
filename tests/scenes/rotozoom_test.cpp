#include "scenes/rotozoom.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "display/palette.h"
#include "platform/avx2_forms.h"
#include "runtime/show_state.h"
#include "scene_fixture.h"

namespace zb {
namespace {

class RotozoomTest : public test::SceneTest {
  protected:
    // The texture ReadBmpPixels makes of a file whose pixel byte j (from 0) is file(j):
    // position k holds byte k - 1, position 0 the 65536th byte.
    static std::vector<uint8_t> Ring(uint8_t (*file)(uint32_t)) {
        std::vector<uint8_t> t(65536);
        for (uint32_t k = 0; k < 65536; ++k) t[k] = file((k + 65535) % 65536);
        return t;
    }
    static uint8_t FileByte(uint32_t j) { return static_cast<uint8_t>(j ^ (j >> 8) * 5); }
};

TEST_F(RotozoomTest, StepsFollowTheExtendedArithmeticOfEachVariant) {
    struct Case {
        RotozoomVariant variant;
        int16_t angle, zoom;
        RotozoomSetup expect;
    };
    const Case cases[] = {
        // sin(1.57) * 360 * 1.2 is just under 432: Trunc gives 431.
        {RotozoomVariant::Plain, 0, -300, {-422, 0, 0, -505, 42200, 10214}},
        // -112.5 rounds to even.
        {RotozoomVariant::Plain, 0, -80, {-112, 0, 0, -135, 11200, 20250}},
        {RotozoomVariant::Plain, 260, -305, {75, 422, -506, 91, 2864, 9686}},
        // The shearing variant rounds: 432, so -506.25 gives -506.
        {RotozoomVariant::Shear, 0, -300, {-422, 0, 0, -506, 42200, 10364}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.angle << " " << c.zoom);
        const RotozoomSetup s = ComputeRotozoomSetup(c.variant, 0, 0, c.angle, c.zoom, 256, 256);
        EXPECT_EQ(s.DU, c.expect.DU);
        EXPECT_EQ(s.DV, c.expect.DV);
        EXPECT_EQ(s.RU, c.expect.RU);
        EXPECT_EQ(s.RV, c.expect.RV);
        EXPECT_EQ(s.U0, c.expect.U0);
        EXPECT_EQ(s.V0, c.expect.V0);
    }
    // A zero divisor stores the coprocessor's integer indefinite, whose low word is 0.
    EXPECT_EQ(ComputeRotozoomSetup(RotozoomVariant::Plain, 0, 0, 0, -300, 0, 0).DU, 0);
}

TEST_F(RotozoomTest, FirstFrameStartsAtTexelElevenOfRowThirtyNine) {
    std::vector<uint8_t> texture(65536, 0), dest(65536, 0xEE);
    texture[39 * 256 + 11] = 77;
    Rotozoom(0, 0, 260, -305, texture.data(), 256, 256, dest.data());
    EXPECT_EQ(dest[0], 77);
    EXPECT_EQ(std::count(dest.begin(), dest.begin() + 64000, 0xEE), 0);
    EXPECT_TRUE(std::all_of(dest.begin() + 64000, dest.end(), [](uint8_t v) { return v == 0xEE; }));
}

TEST_F(RotozoomTest, ShearWidensThePixelStepByTwoPerRow) {
    // Texel value = its column, so a pixel shows the high byte of its U.
    std::vector<uint8_t> texture(65536), plain(65536), shear(65536);
    for (uint32_t k = 0; k < 65536; ++k) texture[k] = static_cast<uint8_t>(k);
    Rotozoom(0, 0, 0, -300, texture.data(), 256, 256, plain.data());
    RotozoomShear(0, 0, 0, -300, texture.data(), 256, 256, shear.data());
    for (int r : {0, 1, 100, 199}) {
        for (int i = 0; i < 320; ++i) {
            // Angle 0: no row step in U, so only the pixel step moves along the row.
            const auto u_plain = static_cast<uint16_t>(42200 + (i + 1) * -422);
            const auto u_shear = static_cast<uint16_t>(42200 + (i + 1) * (-422 + 2 * r));
            ASSERT_EQ(plain[r * 320 + i], u_plain >> 8) << r << "," << i;
            ASSERT_EQ(shear[r * 320 + i], u_shear >> 8) << r << "," << i;
        }
    }
}

TEST_F(RotozoomTest, FastMapperMatchesThePixelByPixelWalk) {
    std::mt19937 rng(18);
    std::vector<uint8_t> texture(65536);
    for (uint8_t& t : texture) t = static_cast<uint8_t>(rng());
    // Edge steps: none, the smallest of either sign, a whole texel, the extremes (whose shear
    // passes 32767 into negative steps), steps that wrap the ring within a few pixels.
    const int16_t edges[] = {0, 1, -1, 2, -2, 255, 256, -256, 257, 32767, -32768, -32767, 32766};
    std::vector<RotozoomSetup> setups;
    for (int16_t d : edges) {
        setups.push_back({d, 0, 0, 0, 0, 0});
        setups.push_back({0, d, 0, 0, 0xFFFF, 0xFFFF});
        setups.push_back({d, d, d, static_cast<int16_t>(-d), 0xFF00, 0x00FF});
        setups.push_back({static_cast<int16_t>(-d), d, 1, -1, 0x80FF, 0xFF80});
    }
    const auto any = [&] { return static_cast<int16_t>(rng()); };
    for (int n = 0; n < 40; ++n) {
        setups.push_back({any(), any(), any(), any(), static_cast<uint16_t>(any()),
                          static_cast<uint16_t>(any())});
    }
    for (int16_t angle : {0, 90, 257, 3000, -1000}) {
        for (int16_t zoom : {-900, -305, -80, 80}) {
            setups.push_back(
                ComputeRotozoomSetup(RotozoomVariant::Plain, 0, 0, angle, zoom, 256, 256));
            setups.push_back(
                ComputeRotozoomSetup(RotozoomVariant::Shear, 1234, 65000, angle, zoom, 256, 256));
        }
    }
    std::vector<uint8_t> want(65536, 0xEE), got(65536, 0xEE);
    for (const RotozoomSetup& s : setups) {
        for (RotozoomVariant variant : {RotozoomVariant::Plain, RotozoomVariant::Shear}) {
            // The form chosen for this processor and both it chooses from (the bit-gather form
            // runs the baseline where the build or the processor lacks it).
            for (const auto form : {RenderRotozoom, RenderRotozoomBaseline, RenderRotozoomPext}) {
                if (form == RenderRotozoomPext && !CpuHasFastPext()) continue;
                SCOPED_TRACE(testing::Message()
                             << s.DU << " " << s.DV << " " << s.RU << " " << s.RV << " " << s.U0
                             << " " << s.V0 << " " << (variant == RotozoomVariant::Shear)
                             << (form == RenderRotozoomBaseline ? " baseline"
                                 : form == RenderRotozoomPext   ? " bit gather"
                                                                : ""));
                RenderRotozoomReference(s, variant, texture.data(), want.data());
                form(s, variant, texture.data(), got.data());
                ASSERT_EQ(got, want);  // the bytes past the frame included: left as they were
            }
        }
    }
    EXPECT_EQ(std::count(got.begin() + 64000, got.end(), 0xEE), 65536 - 64000);
}

TEST_F(RotozoomTest, ZoomTurnsOnePastEachBound) {
    RotozoomMotion m;
    std::vector<RotozoomMotion> frames;
    for (int n = 0; n <= 300; ++n) {
        AdvanceRotozoomMotion(m);
        frames.push_back(m);
    }
    EXPECT_EQ(frames[0].Angle, 260);
    EXPECT_EQ(frames[0].Zoom, -305);
    EXPECT_EQ(frames[118].Zoom, -895);
    EXPECT_EQ(frames[119].Zoom, -900);
    EXPECT_EQ(frames[120].Zoom, -900);
    EXPECT_EQ(frames[121].Zoom, -895);
    EXPECT_EQ(frames[284].Zoom, -80);
    EXPECT_EQ(frames[285].Zoom, -81);  // not -80
    EXPECT_EQ(frames[286].Zoom, -86);
    EXPECT_EQ(frames[300].Angle, 260 + 900);
    for (const RotozoomMotion& f : frames) ASSERT_TRUE(f.Zoom >= -900 && f.Zoom <= -80);
}

TEST_F(RotozoomTest, SceneMapsTheRingTextureAndSwitchesMapperAtFrameFiveHundred) {
    std::vector<uint8_t> pixels(65536);  // 256 x 256: the last 256 reads find the end
    for (uint32_t j = 0; j < pixels.size(); ++j) pixels[j] = FileByte(j);
    SetFiles(
        {{"stuff/swap.bmp", test::BmpFile::Encoded(256, 256, test::FlipRows(pixels, 256), {})}});
    std::vector<uint8_t> texture = Ring(FileByte);
    for (int i = 0; i < 768; ++i) gShow.PresentsPalette[i] = static_cast<uint8_t>(i % 63);
    const size_t blocks = machine.heap.LiveBlocks();

    struct Case {
        uint64_t key_at;  // 0: no key
        uint64_t frames;
    };
    for (const Case c : {Case{1, 1}, Case{500, 500}, Case{501, 501}, Case{0, 1001}}) {
        SCOPED_TRACE(c.key_at);
        machine.retraces = 0;
        if (c.key_at) KeyAt(c.key_at);
        RotozoomScene();
        ASSERT_EQ(machine.retraces, c.frames);

        RotozoomMotion m;
        for (uint64_t n = 0; n < c.frames; ++n) AdvanceRotozoomMotion(m);
        std::vector<uint8_t> want(65536);
        auto draw = c.frames <= 500 ? Rotozoom : RotozoomShear;
        draw(0, 0, m.Angle, m.Zoom, texture.data(), 256, 256, want.data());
        EXPECT_TRUE(std::equal(want.begin(), want.begin() + 64000, ScreenBytes()));
        EXPECT_TRUE(std::equal(want.begin(), want.begin() + 64000, gShow.BackBuffer));
        EXPECT_EQ(machine.vga.dac.rgb, gShow.PresentsPalette);
        EXPECT_EQ(machine.heap.LiveBlocks(), blocks);
        EXPECT_TRUE(machine.keyboard.Empty());
    }
    // Frame 0's first pixel: texel (11, 39), position 9995, the file's byte 9994.
    KeyAt(1);
    machine.retraces = 0;
    RotozoomScene();
    EXPECT_EQ(ScreenBytes()[0], FileByte(9994));
}

TEST_F(RotozoomTest, WithoutItsPictureTheTextureIsBlank) {
    KeyAt(2);
    RotozoomScene();
    EXPECT_EQ(machine.retraces, 2u);
    EXPECT_TRUE(
        std::all_of(ScreenBytes(), ScreenBytes() + kFrameBytes, [](uint8_t v) { return v == 0; }));
}

}  // namespace
}  // namespace zb
