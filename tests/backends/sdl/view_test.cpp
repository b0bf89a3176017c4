// Placement of the 4:3 picture in the window.
#include <gtest/gtest.h>

#include "backends/sdl/sdl_view.h"

namespace zb {
namespace {

TEST(SdlView, PictureIsCentredFourByThree) {
    struct Case {
        int win_w, win_h;
        ViewRect want;
    };
    const Case cases[] = {
        {320, 240, {0, 0, 320, 240}},    {960, 720, {0, 0, 960, 720}},
        {1000, 730, {20, 5, 960, 720}},  {1920, 1080, {320, 60, 1280, 960}},
        {640, 1000, {0, 260, 640, 480}},  // integer factor 2 is the widest that fits
        {300, 300, {0, 37, 300, 225}},    // below one unit: as large as fits
        {400, 200, {67, 0, 266, 200}},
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
