#include "scenes/greetings.h"

#include <gtest/gtest.h>

#include <vector>

#include <algorithm>
#include <random>
#include <string>

#include "display/palette.h"
#include "runtime/show_state.h"
#include "scene_fixture.h"

namespace zb {
namespace {

class GreetingsTest : public test::SceneTest {
  protected:
    static uint8_t& At(Seg b, int x, int y) { return b[y * 320 + x]; }

    // Every picture is one row of eight pixels at the top left: the background of value 100,
    // greeting n of value 10 + n, empty.pcx of zeros; each file has its own palette.
    void SetUpPictures() {
        std::vector<std::pair<std::string, std::vector<uint8_t>>> files;
        auto add = [&](const std::string& name, uint8_t value, int tag) {
            files.emplace_back("stuff/" + name,
                               test::PcxFile::Encoded(8, 1, std::vector<uint8_t>(8, value),
                                                      test::Shifted(PalOf(tag)))
                                   .Bytes());
        };
        add("greetz.pcx", 100, 0);
        for (int n = 1; n <= 5; ++n) add("greetz" + std::to_string(n) + ".pcx", 10 + n, n);
        add("empty.pcx", 0, 6);
        SetFiles(std::move(files));
    }
    static std::function<uint8_t(int)> PalOf(int tag) {
        return [tag](int i) { return static_cast<uint8_t>((i * (tag + 3) + tag * 40) & 0xFC); };
    }

    // Screen pixel (4, 0) as each WaitRetrace call begins, by call number.
    std::vector<uint8_t> RunRecordingPixel() {
        std::vector<uint8_t> seen(1, 0);
        host.on_retrace = [&](Machine& m, uint64_t) { seen.push_back(m.vga.graphics[4]); };
        GreetingsScene();
        seen.push_back(ScreenBytes()[4]);  // the last frame, after the last retrace
        return seen;
    }
};

TEST_F(GreetingsTest, MeltMatchesTheInPlaceDefinitionOnNoise) {
    Seg b = gShow.BackBuffer;
    uint32_t r = 7;
    for (int i = 0; i < 64000; ++i) {
        r = r * 1664525u + 1013904223u;
        b[i] = static_cast<uint8_t>(r >> 24);
    }
    std::vector<uint8_t> want(b, b + 64000);
    for (int pass = 0; pass < 3; ++pass) {
        for (int y = 1; y <= 198; ++y) {
            for (int x = 1; x <= 318; ++x) {
                const int o = y * 320 + x;
                const int next =
                    ((want[o - 320] + want[o + 320] + want[o + 1] + want[o - 1]) >> 2) + 1;
                want[o] = next >= 255 ? 0 : static_cast<uint8_t>(next);
            }
        }
        MeltFilter(1, 198, 1, 318, b);
    }
    for (int i = 0; i < 64000; ++i) ASSERT_EQ(b[i], want[i]) << i;
}

TEST_F(GreetingsTest, MeltAveragesTheFourNeighboursPlusOneAndWrapsAtTheTop) {
    struct Case {
        uint8_t above, below, left, right, expect;
    };
    const Case cases[] = {
        {253, 253, 253, 253, 254}, {252, 254, 253, 253, 254}, {254, 254, 254, 254, 0},
        {255, 255, 255, 255, 0},   {254, 255, 255, 254, 0},   {0, 0, 0, 0, 1},
        {1, 1, 1, 0, 1},           {10, 20, 30, 40, 26},      {255, 255, 255, 251, 0},
        {253, 254, 254, 254, 254},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.above) << " " << int(c.below) << " " << int(c.left)
                                        << " " << int(c.right));
        Seg b = gShow.BackBuffer;
        std::fill_n(b, kFrameBytes, 0);
        At(b, 50, 9) = c.above;
        At(b, 50, 11) = c.below;
        At(b, 49, 10) = c.left;
        At(b, 51, 10) = c.right;
        At(b, 50, 10) = 200;  // the pixel itself takes no part
        MeltFilter(10, 10, 50, 50, b);
        EXPECT_EQ(At(b, 50, 10), c.expect);
        EXPECT_EQ(At(b, 51, 10), c.right);
        EXPECT_EQ(At(b, 50, 11), c.below);
    }
}

TEST_F(GreetingsTest, MeltReadsAlreadyMeltedPixelsAboveAndToTheLeft) {
    Seg b = gShow.BackBuffer;
    std::fill_n(b, kFrameBytes, 0);
    // (50, 10) melts to 100; its right and lower neighbours then see that new value.
    At(b, 50, 9) = 99, At(b, 50, 11) = 99, At(b, 49, 10) = 99, At(b, 51, 10) = 99;
    MeltFilter(10, 11, 50, 51, b);
    EXPECT_EQ(At(b, 50, 10), 100);
    EXPECT_EQ(At(b, 51, 10), (100 + 0 + 0 + 0) / 4 + 1);  // left is new, the rest 0
    EXPECT_EQ(At(b, 50, 11), (100 + 0 + 0 + 0) / 4 + 1);  // above is new
    EXPECT_EQ(At(b, 51, 11), (26 + 26 + 0 + 0) / 4 + 1);  // above and left both new
}

TEST_F(GreetingsTest, MeltLeavesTheBorderAndEmptyRectanglesAlone) {
    Seg b = gShow.BackBuffer;
    std::mt19937 rng(7);
    for (uint32_t i = 0; i < 65536; ++i) b[i] = static_cast<uint8_t>(rng());
    const std::vector<uint8_t> before(b, b + 65536);

    MeltFilter(20, 19, 1, 318, b);
    MeltFilter(1, 198, 30, 29, b);
    EXPECT_TRUE(std::equal(before.begin(), before.end(), b));

    MeltFilter(1, 198, 1, 318, b);
    int changed = 0;
    for (int y = 0; y < 200; ++y) {
        for (int x = 0; x < 320; ++x) {
            const bool border = y == 0 || y == 199 || x == 0 || x == 319;
            if (border) {
                ASSERT_EQ(At(b, x, y), before[y * 320 + x]) << x << "," << y;
            } else {
                changed += At(b, x, y) != before[y * 320 + x];
            }
        }
    }
    EXPECT_GT(changed, 60000);
    EXPECT_TRUE(std::equal(before.begin() + 64000, before.end(), b + 64000));
}

// Both banded forms (the widest the processor has and the baseline) against the pixel-by-pixel
// reference, byte for byte over the whole block: rectangles of every band remainder, at the
// edges of the safe area and past it (the wrapping path), on noise and on values around the
// wrap (253..255 next to 0).
TEST_F(GreetingsTest, MeltMatchesThePixelByPixelReference) {
    struct Rect {
        uint16_t r0, r1, c0, c1;
    };
    std::vector<Rect> rects = {{1, 198, 1, 318}, {1, 1, 1, 318},     {198, 198, 1, 318},
                               {1, 198, 1, 1},   {1, 198, 318, 318}, {5, 20, 7, 22},
                               {5, 21, 7, 23},   {10, 10, 50, 50},   {1, 16, 1, 16},
                               {0, 199, 0, 319}, {0, 5, 3, 40},      {190, 199, 300, 319},
                               {3, 180, 0, 2}};
    for (uint16_t rows = 1; rows <= 17; ++rows) {
        rects.push_back({static_cast<uint16_t>(200 - 1 - rows), 198, 2, 317});
        rects.push_back({7, static_cast<uint16_t>(6 + rows), static_cast<uint16_t>(rows), 300});
    }
    std::mt19937 rng(11);
    for (int trial = 0; trial < 40; ++trial) {
        const auto r0 = static_cast<uint16_t>(1 + rng() % 198);
        const auto c0 = static_cast<uint16_t>(1 + rng() % 318);
        rects.push_back({r0, static_cast<uint16_t>(r0 + rng() % (199 - r0)), c0,
                         static_cast<uint16_t>(c0 + rng() % (319 - c0))});
    }
    Seg b = gShow.BackBuffer;
    std::vector<uint8_t> want(kSegmentBytes);
    for (size_t n = 0; n < rects.size(); ++n) {
        const Rect& r = rects[n];
        for (const bool near_wrap : {false, true}) {
            for (const auto form : {MeltFilter, MeltFilterBaseline}) {
                SCOPED_TRACE(testing::Message() << r.r0 << "-" << r.r1 << " x " << r.c0 << "-"
                                                << r.c1 << (near_wrap ? " near the wrap" : " noise")
                                                << (form == MeltFilter ? "" : ", baseline form"));
                for (uint32_t i = 0; i < kSegmentBytes; ++i) {
                    const uint32_t v = rng();
                    b[i] = near_wrap ? static_cast<uint8_t>(v % 5 == 0 ? v >> 8 : 251 + v % 5)
                                     : static_cast<uint8_t>(v);
                }
                std::copy(b, b + kSegmentBytes, want.begin());
                MeltFilterReference(r.r0, r.r1, r.c0, r.c1, want.data());
                form(r.r0, r.r1, r.c0, r.c1, b);
                ASSERT_TRUE(std::equal(want.begin(), want.end(), b));
            }
        }
    }
}

TEST_F(GreetingsTest, OverlaysFollowTheScheduleUnderTheFirstGreetingsPalette) {
    SetUpPictures();
    std::fill_n(ScreenBytes(), kFrameBytes, 77);
    const size_t blocks = machine.heap.LiveBlocks();
    host.keep_dac = true;

    const std::vector<uint8_t> seen = RunRecordingPixel();

    ASSERT_EQ(machine.retraces, 151u + 821u);
    // The hold shows the background alone.
    for (uint64_t r = 1; r <= 151; ++r) ASSERT_EQ(seen[r], 100) << r;
    // Iteration k's frame is on the screen when retrace 152 + k begins.
    auto expected = [](int k) {
        if (k < 150) return 11;
        if (k < 155) return 100;
        if (k < 305) return 12;
        if (k < 310) return 100;
        if (k < 460) return 13;
        if (k < 465) return 100;
        if (k < 615) return 14;
        if (k < 620) return 100;
        return 15;
    };
    for (int k = 1; k <= 821; ++k) ASSERT_EQ(seen[152 + k], expected(k)) << "iteration " << k;

    const Palette first = test::Shifted(PalOf(1));
    for (size_t r = 0; r < host.dac_at_retrace.size(); ++r) {
        ASSERT_EQ(host.dac_at_retrace[r], first) << r;
    }
    EXPECT_EQ(machine.vga.dac.rgb, first);
    EXPECT_EQ(machine.heap.LiveBlocks(), blocks);
    EXPECT_TRUE(machine.keyboard.Empty());
}

TEST_F(GreetingsTest, AKeyEndsTheHoldOrTheSceneOnly) {
    SetUpPictures();
    struct Case {
        std::vector<uint64_t> keys;
        uint64_t retraces;
    };
    const Case cases[] = {
        {{10}, 10 + 821},    // the hold ends, the melt runs in full
        {{151}, 151 + 821},  // the key of the hold's last retrace is discarded
        {{152}, 152},        // seen after the first iteration
        {{201}, 201},        // after iteration 50
        {{10, 110}, 110},    // one key for the hold, one for the melt
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.keys.back());
        machine.retraces = 0;
        for (uint64_t r : c.keys) KeyAt(r);
        GreetingsScene();
        EXPECT_EQ(machine.retraces, c.retraces);
        EXPECT_TRUE(machine.keyboard.Empty());
    }
}

TEST_F(GreetingsTest, WithoutRoomForItsFramesTheSceneDrawsNothing) {
    SetUpPictures();
    // Room for one aligned frame only: the second leaves less than 4096 bytes.
    machine.heap.budget = machine.heap.used + 64008 + 64008 + 100;
    std::fill_n(ScreenBytes(), kFrameBytes, 77);
    const uint32_t used = machine.heap.used;
    PressKey('x');

    GreetingsScene();

    EXPECT_EQ(machine.retraces, 0u);
    EXPECT_TRUE(
        std::all_of(ScreenBytes(), ScreenBytes() + kFrameBytes, [](uint8_t v) { return v == 77; }));
    EXPECT_EQ(machine.heap.used, used);
    EXPECT_TRUE(machine.keyboard.Empty());
}

}  // namespace
}  // namespace zb
