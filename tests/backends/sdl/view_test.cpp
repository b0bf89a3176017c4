// Placement of the 4:3 picture in the window and the whole-number prescale of sharp-bilinear.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <tuple>
#include <utility>
#include <vector>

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

// The CPU's sharp-bilinear: every view pixel blends two neighbouring source pixels at most, the
// view goes through the source in order from its first pixel to its last, each source pixel
// weighs about view/source pixels in all (at twice the source's size or more), and where the
// prescale is the view there is no blend.
TEST(SdlView, SharpTapsCoverEverySourcePixelEqually) {
    for (const auto& [view, source] : {std::pair{960, 320},
                                       {720, 200},
                                       {1440, 320},
                                       {1080, 200},
                                       {973, 320},
                                       {730, 200},
                                       {960, 720},
                                       {720, 400},
                                       {1600, 320},
                                       {1200, 200},
                                       {240, 200},
                                       {100, 320}}) {
        const std::vector<SharpTap> taps = SharpTaps(view, source);
        ASSERT_EQ(taps.size(), size_t(view));
        std::vector<double> mass(size_t(source), 0.0);
        const bool exact = PrescaleFactor(view, source) * source == view;
        for (int i = 0; i < view; ++i) {
            const SharpTap& t = taps[size_t(i)];
            ASSERT_TRUE(t.b == t.a || t.b == t.a + 1) << view << "/" << source << " at " << i;
            ASSERT_TRUE(t.w >= 0 && t.w < 256 && (t.w > 0) == (t.b != t.a)) << i;
            ASSERT_TRUE(t.a >= 0 && t.b < source) << i;
            if (i > 0) {
                ASSERT_GE(t.a, taps[size_t(i) - 1].a) << i;
            }
            if (exact) {
                ASSERT_EQ(t.w, 0) << i;
            }
            mass[size_t(t.a)] += 1.0 - t.w / 256.0;
            mass[size_t(t.b)] += t.w / 256.0;
        }
        if (view >= source) {  // a smaller view samples pixel centres away from the edges
            EXPECT_EQ(taps.front().a, 0) << view << "/" << source;
            EXPECT_EQ(taps.back().b, source - 1) << view << "/" << source;
        }
        if (view >= 2 * source) {  // nearer to 1:1 the linear step samples more unevenly
            for (int s = 1; s + 1 < source; ++s) {
                ASSERT_NEAR(mass[size_t(s)], double(view) / source, 0.1) << view << " " << s;
            }
        }
    }
    // 720 rows from 200: prescaled by 4 to 800, so row 3 samples prescaled row 3.39 (blending
    // source rows 0 and 1), and row 0 lies wholly in source row 0.
    const std::vector<SharpTap> rows = SharpTaps(720, 200);
    EXPECT_EQ(rows[0].a, 0);
    EXPECT_EQ(rows[0].w, 0);
    EXPECT_EQ(rows[3].a, 0);
    EXPECT_EQ(rows[3].b, 1);
    EXPECT_EQ(rows[3].w, 100);  // 0.3889 * 256, rounded
    EXPECT_TRUE(SharpTaps(0, 320).empty());
}

// Scaling by the taps: pure taps copy their pixel (made opaque), blends round each channel to
// the nearest, and the source's pitch and the view's are kept apart.
TEST(SdlView, SharpScaleBlendsChannelsSeparately) {
    // Two source columns, black and white, in rows of pitch 3 (the third pixel is never read).
    const uint32_t src[] = {0x000000, 0xFFFFFF, 0x123456, 0x0000FF, 0xFF0000, 0x123456};
    const std::vector<SharpTap> xs = {{0, 0, 0}, {0, 1, 128}, {0, 1, 1}, {1, 1, 0}};
    const std::vector<SharpTap> ys = {{0, 0, 0}, {0, 1, 64}, {1, 1, 0}};
    std::vector<uint32_t> dst(5 * 3, 0xDEADBEEF);
    SharpScale(src, 3, xs, ys, dst.data(), 5);
    const uint32_t want[3][4] = {
        {0xFF000000, 0xFF808080, 0xFF010101, 0xFFFFFFFF},
        // 3/4 of row 0 and 1/4 of row 1, after the columns' blends: 0xFF * 64 / 256 = 0x40
        {0xFF000040, 0xFF806080, 0xFF010140, 0xFFFFBFBF},
        {0xFF0000FF, 0xFF800080, 0xFF0100FE, 0xFFFF0000},
    };
    for (int y = 0; y < 3; ++y) {
        for (int x = 0; x < 4; ++x) {
            EXPECT_EQ(dst[size_t(y) * 5 + size_t(x)], want[y][x]) << x << "," << y;
        }
        EXPECT_EQ(dst[size_t(y) * 5 + 4], 0xDEADBEEFu) << "beyond the view, row " << y;
    }
}

// The four-at-a-time form gives the bytes of the plain one for views of every width (tails of
// one to three pixels, views smaller than the source) over random pixels whose top bytes are
// set too (they must not reach the channels), with the view's pitch wider than the view.
TEST(SdlView, SharpScaleIsItsPlainForm) {
    const struct {
        int src_w, src_h, view_w, view_h;
    } cases[] = {{320, 200, 960, 720},   {720, 400, 960, 720}, {320, 200, 1283, 962},
                 {720, 400, 1441, 1081}, {320, 200, 301, 227}, {320, 200, 3, 2},
                 {5, 3, 1, 1},           {5, 3, 7, 6},         {1, 1, 9, 5}};
    uint32_t r = 0x1234567u;
    for (const auto& c : cases) {
        std::vector<uint32_t> src(size_t(c.src_w) * size_t(c.src_h));
        for (uint32_t& px : src) px = (r = r * 1103515245u + 12345u);
        const std::vector<SharpTap> xs = SharpTaps(c.view_w, c.src_w);
        const std::vector<SharpTap> ys = SharpTaps(c.view_h, c.src_h);
        const int pitch = c.view_w + 3;
        std::vector<uint32_t> fast(size_t(pitch) * size_t(c.view_h), 0xDEADBEEF);
        std::vector<uint32_t> plain = fast;
        SharpScale(src.data(), c.src_w, xs, ys, fast.data(), pitch);
        SharpScaleBaseline(src.data(), c.src_w, xs, ys, plain.data(), pitch);
        EXPECT_EQ(fast, plain) << c.src_w << "x" << c.src_h << " to " << c.view_w << "x"
                               << c.view_h;
    }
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

// --scale is held to what the desktop's usable area takes with room for a title bar, and the
// window is centred in that area but never with its title bar above it.
TEST(SdlView, PlaceWindowKeepsTheWindowOnTheDesktop) {
    struct Case {
        const char* what;
        int scale;
        ViewRect usable;
        WindowPlace want;
    };
    const Case cases[] = {
        {"fits, centred", 2, {0, 0, 1920, 1080}, {640, 300, 640, 480, 2, false}},
        {"too large: the largest that fits", 16, {0, 0, 1280, 1024}, {0, 48, 1280, 960, 4, true}},
        {"a panel at the top", 4, {0, 30, 1920, 1050}, {320, 78, 1280, 960, 4, false}},
        {"a tall scale on a wide desktop", 5, {0, 0, 2560, 1080}, {640, 60, 1280, 960, 4, true}},
        {"a second display to the right",
         1,
         {1920, 0, 1280, 1024},
         {2400, 392, 320, 240, 1, false}},
        {"smaller than one unit: one unit all the same",
         3,
         {0, 0, 300, 200},
         {0, 48, 320, 240, 1, true}},
        {"the default within most of the area",
         0,
         {0, 0, 1920, 1080},
         {480, 180, 960, 720, 3, false}},
    };
    for (const Case& c : cases) {
        const WindowPlace p = PlaceWindow(c.scale, c.usable);
        EXPECT_EQ(
            std::make_tuple(p.x, p.y, p.w, p.h, p.scale, p.limited),
            std::make_tuple(c.want.x, c.want.y, c.want.w, c.want.h, c.want.scale, c.want.limited))
            << c.what;
    }
}

TEST(SdlView, ScaleOfWindowIsTheNearestMultipleItHolds) {
    const std::tuple<int, int, int> cases[] = {
        {960, 720, 3}, {1000, 730, 3}, {640, 480, 2},  {1200, 700, 3},
        {100, 100, 1}, {0, 0, 1},      {1120, 840, 4}, {8000, 6000, 16},
    };
    for (const auto& [w, h, scale] : cases) EXPECT_EQ(ScaleOfWindow(w, h), scale) << w << "x" << h;
}

}  // namespace
}  // namespace zb
