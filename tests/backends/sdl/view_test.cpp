// Placement of the 4:3 picture in the window and the whole-number prescale of sharp-bilinear.
#include <gtest/gtest.h>

#include <algorithm>
#include <utility>

#include "backends/sdl/sdl_view.h"

namespace zb {
namespace {

TEST(SdlView, PictureIsTheLargestCentredFourByThree) {
    struct Case {
        int win_w, win_h;
        ViewRect want;
    };
    const Case cases[] = {
        {320, 240, {0, 0, 320, 240}},    {960, 720, {0, 0, 960, 720}},
        {1000, 730, {13, 0, 973, 730}},  {1920, 1080, {240, 0, 1440, 1080}},
        {640, 1000, {0, 260, 640, 480}}, {300, 300, {0, 37, 300, 225}},
        {400, 200, {67, 0, 266, 200}},   {1280, 1024, {0, 32, 1280, 960}},
    };
    for (const Case& c : cases) {
        const ViewRect r = FitPicture(c.win_w, c.win_h);
        EXPECT_EQ(r.x, c.want.x) << c.win_w << "x" << c.win_h;
        EXPECT_EQ(r.y, c.want.y) << c.win_w << "x" << c.win_h;
        EXPECT_EQ(r.w, c.want.w) << c.win_w << "x" << c.win_h;
        EXPECT_EQ(r.h, c.want.h) << c.win_w << "x" << c.win_h;
    }
    const ViewRect none = FitPicture(0, 0);
    EXPECT_EQ(none.w, 0);
    EXPECT_EQ(none.h, 0);
}

// Over every view size from tiny to 8K, for both pictures the adapter makes: the prescale is a
// whole number in each direction, at least the view, and less than one prescale step beyond
// it (the linear step shrinks by less than one source pixel); within the texture limit it gives
// way. 320x200 in 1600x1200 is exact: 5x6.
TEST(SdlView, PrescaleIsTheSmallestWholeFactorCoveringTheView) {
    for (const auto& [src_w, src_h] : {std::pair{320, 200}, {720, 400}}) {
        for (int view_h = 100; view_h <= 4320; view_h += 7) {
            const ViewRect v = FitPicture(view_h * 4 / 3, view_h);
            const int kx = PrescaleFactor(v.w, src_w), ky = PrescaleFactor(v.h, src_h);
            ASSERT_GE(kx * src_w, v.w) << v.w;
            ASSERT_GE(ky * src_h, v.h) << v.h;
            if (kx > 1) {
                ASSERT_LT((kx - 1) * src_w, v.w) << v.w;
            }
            if (ky > 1) {
                ASSERT_LT((ky - 1) * src_h, v.h) << v.h;
            }
            const int limited = PrescaleFactor(v.h, src_h, 4096);
            ASSERT_LE(limited * src_h, std::max(4096, src_h));
            ASSERT_GE(limited, 1);
        }
    }
    EXPECT_EQ(PrescaleFactor(1600, 320), 5);
    EXPECT_EQ(PrescaleFactor(1200, 200), 6);
    EXPECT_EQ(PrescaleFactor(720, 200), 4);  // 3.6: four, then down by 0.9
    EXPECT_EQ(PrescaleFactor(100, 320), 1);  // smaller than the picture: no prescale
}

TEST(SdlView, InitialWindowSize) {
    int w = 0, h = 0;
    InitialWindowSize(2, 1920, 1080, w, h);
    EXPECT_EQ(w, 640);
    EXPECT_EQ(h, 480);
    InitialWindowSize(0, 1920, 1080, w, h);  // 80% of 1080 holds three units of 240
    EXPECT_EQ(w, 960);
    EXPECT_EQ(h, 720);
    InitialWindowSize(0, 640, 400, w, h);  // a tiny desktop still gets one unit
    EXPECT_EQ(w, 320);
    EXPECT_EQ(h, 240);
}

}  // namespace
}  // namespace zb
