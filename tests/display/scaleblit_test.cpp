#include "display/scaleblit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <random>
#include <vector>

#include "display/frame.h"
#include "support/machine_fixture.h"

namespace zb {
namespace {

constexpr uint8_t kUntouched = 255;

// Two 320 x 200 sources: one whose pixels name their column (mod 251), one naming their row.
class ScaleBlitTest : public test::MachineTest {
  protected:
    ScaleBlitTest() {
        for (int y = 0; y < 200; ++y) {
            for (int x = 0; x < 320; ++x) {
                cols[y * 320 + x] = static_cast<uint8_t>(x % 251);
                rows[y * 320 + x] = static_cast<uint8_t>(y);
            }
        }
        InitDisplay();
    }
    // Blits one source into a fresh target filled with kUntouched; returns the target.
    const uint8_t* Blit(const uint8_t* src, int16_t x1, int16_t y1, int16_t x2, int16_t y2) {
        auto& t = src == cols.get() ? col_target : row_target;
        std::fill_n(t.get(), kSegmentBytes, kUntouched);
        gDisplay.DrawTarget = FarPtr{t.get(), 0};
        ScaleBlit(FarPtr{const_cast<uint8_t*>(src), 0}, 320, 200, x1, y1, x2, y2);
        return t.get();
    }

    std::unique_ptr<uint8_t[]> cols = std::make_unique<uint8_t[]>(kSegmentBytes);
    std::unique_ptr<uint8_t[]> rows = std::make_unique<uint8_t[]>(kSegmentBytes);
    std::unique_ptr<uint8_t[]> col_target = std::make_unique<uint8_t[]>(kSegmentBytes);
    std::unique_ptr<uint8_t[]> row_target = std::make_unique<uint8_t[]>(kSegmentBytes);
};

TEST_F(ScaleBlitTest, NearestPixelMappingForEveryRectangle) {
    struct Case {
        int16_t x1, y1, x2, y2;
    };
    const Case cases[] = {
        {0, 0, 320, 200},      // 321 x 201, cut to the screen
        {1, 1, 319, 199},      // 319 x 199
        {0, 0, 319, 199},      // full size
        {100, 100, 220, 100},  // one row
        {50, 20, 50, 120},     // one column
        {319, 0, 0, 199},      // mirrored left to right
        {0, 199, 319, 0},      // upside down
        {300, 180, 20, 10},    // both reversed
        {37, 37, 283, 163},    // a zoom-out frame
        {7, 3, 7, 3},          // a single pixel
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.x1 << "," << c.y1 << " " << c.x2 << "," << c.y2);
        const uint8_t* ct = Blit(cols.get(), c.x1, c.y1, c.x2, c.y2);
        const uint8_t* rt = Blit(rows.get(), c.x1, c.y1, c.x2, c.y2);
        const int dw = std::abs(c.x2 - c.x1) + 1, dh = std::abs(c.y2 - c.y1) + 1;
        const int n_cols = std::min(dw, 320), n_rows = std::min(dh, 200);
        const int dx = c.x2 > c.x1 ? 1 : -1, dy = c.y2 > c.y1 ? 1 : -1;
        int drawn = 0;
        for (int j = 0; j < n_rows; ++j) {
            const int sy = static_cast<int>(std::lround(j * 200.0 / dh));
            for (int i = 0; i < n_cols; ++i) {
                const int sx = static_cast<int>(std::lround(i * 320.0 / dw));
                const int o = (c.y1 + j * dy) * 320 + c.x1 + i * dx;
                ASSERT_EQ(ct[o], sx % 251) << "column at " << i << "," << j;
                ASSERT_EQ(rt[o], sy) << "row at " << i << "," << j;
                ++drawn;
            }
        }
        const int untouched = static_cast<int>(std::count(ct, ct + kSegmentBytes, kUntouched));
        EXPECT_EQ(untouched, int(kSegmentBytes) - drawn);
    }
}

TEST_F(ScaleBlitTest, OversizedRectangleFillsTheScreenWithSourceColumnsRealigned) {
    const uint8_t* ct = Blit(cols.get(), 0, 0, 320, 200);
    EXPECT_EQ(std::count(ct, ct + kFrameBytes, kUntouched), 0);
    for (int y : {0, 1, 100, 199}) {
        EXPECT_EQ(ct[y * 320 + 160], 160);  // 160 x 320 / 321 = 159.50...
        EXPECT_EQ(ct[y * 320 + 161], 160);  // 161 x 320 / 321 = 160.49...
        EXPECT_EQ(ct[y * 320 + 319], 318 % 251);
        EXPECT_EQ(ct[y * 320 + 0], 0);
    }
    const uint8_t* rt = Blit(rows.get(), 0, 0, 320, 200);
    EXPECT_EQ(rt[199 * 320], 198);
    EXPECT_EQ(rt[100 * 320 + 5], 100);  // 100 x 200 / 201 = 99.50...
    EXPECT_EQ(ct[64000], kUntouched);
}

TEST_F(ScaleBlitTest, MirrorAndFlipAtFullSize) {
    const uint8_t* ct = Blit(cols.get(), 319, 0, 0, 199);
    EXPECT_EQ(ct[0], 319 % 251);
    EXPECT_EQ(ct[319], 0);
    EXPECT_EQ(ct[199 * 320 + 100], 219);
    const uint8_t* rt = Blit(rows.get(), 0, 199, 319, 0);
    EXPECT_EQ(rt[0], 199);
    EXPECT_EQ(rt[199 * 320 + 319], 0);
}

TEST_F(ScaleBlitTest, OneRowTakesSourceRowZero) {
    const uint8_t* rt = Blit(rows.get(), 100, 100, 220, 100);
    for (int x = 100; x <= 220; ++x) EXPECT_EQ(rt[100 * 320 + x], 0);
    EXPECT_EQ(rt[100 * 320 + 99], kUntouched);
    EXPECT_EQ(rt[100 * 320 + 221], kUntouched);
    EXPECT_EQ(rt[101 * 320 + 100], kUntouched);
}

// Every half is a half: destination column i of a one-row blit shows source column
// Round(i x SrcW / DW), halves up, for every source width and destination width. One division
// of small integers in double is correctly rounded and keeps a true half exact, so lround of it
// is a true reference.
TEST_F(ScaleBlitTest, ExactHalvesRoundUpForEveryWidth) {
    // 7 x 61 / 14 = 30.5: a step rounded first (61 / 14) made it 30.4999.
    gDisplay.DrawTarget = FarPtr{col_target.get(), 0};
    ScaleBlit(FarPtr{cols.get(), 0}, 61, 1, 0, 0, 13, 0);
    EXPECT_EQ(col_target[7], 31);
    int mismatches = 0;
    for (int src_w = 1; src_w <= 320 && mismatches < 10; ++src_w) {
        for (int dw = 1; dw <= 320 && mismatches < 10; ++dw) {
            std::fill_n(col_target.get(), 320, kUntouched);
            gDisplay.DrawTarget = FarPtr{col_target.get(), 0};
            ScaleBlit(FarPtr{cols.get(), 0}, static_cast<uint16_t>(src_w), 1, 0, 0,
                      static_cast<int16_t>(dw - 1), 0);
            for (int i = 0; i < std::min(dw, 320); ++i) {
                const long want = std::lround(double(i) * src_w / dw);
                if (col_target[i] != want % 251) {
                    ADD_FAILURE() << "width " << src_w << " into " << dw << ": column " << i
                                  << " shows " << int(col_target[i]) << ", not " << want;
                    ++mismatches;
                    break;
                }
            }
        }
    }
}

// The row-wise blit against the pixel-by-pixel reference, byte for byte over the whole block:
// enlarging (repeated rows), shrinking, mirrored, oversized, off-screen corners that wrap the
// 16-bit offsets, sources near the block's end, and a source read from the target itself.
TEST_F(ScaleBlitTest, RowWiseBlitMatchesThePixelByPixelReference) {
    struct Case {
        uint16_t w, h, src_off, dst_off;
        int16_t x1, y1, x2, y2;
        bool same_block;
    };
    std::vector<Case> cases = {
        {320, 200, 0, 0, 0, 0, 319, 199, false},
        {320, 200, 0, 0, 10, 5, 309, 194, false},
        {320, 200, 0, 0, 319, 199, 0, 0, false},
        {32, 20, 0, 0, 0, 0, 319, 199, false},
        {32, 20, 0, 0, 300, 190, 20, 10, false},
        {320, 200, 0, 0, -40, -30, 400, 260, false},
        {7, 3, 65530, 0, 5, 5, 100, 90, false},
        {320, 200, 0, 65000, 0, 0, 319, 199, false},
        {320, 200, 0, 0, 0, 0, 639, 399, false},
        {1, 1, 0, 0, 0, 0, 0, 0, false},
        {320, 200, 0, 0, 160, 100, 10, 10, true},
        {100, 60, 320, 0, 0, 0, 319, 199, true},
        {61, 1, 0, 0, 0, 0, 13, 0, false},
        {40000, 2, 0, 0, 0, 0, 9, 3, false},
        {320, 200, 0, 0, -5, 195, 330, -10, false},
        // A row whose last source byte is 1 and 12 bytes before the end of its block: the
        // shuffled steps would read past it, so the row goes pixel by pixel.
        {40, 1, 65495, 0, 0, 0, 79, 0, false},
        {40, 1, 65484, 0, 0, 0, 79, 0, false},
    };
    std::mt19937 rng(3);
    for (int i = 0; i < 60; ++i) {
        const auto r = [&](int lo, int hi) {
            return static_cast<int16_t>(lo + int(rng() % (hi - lo + 1)));
        };
        cases.push_back({static_cast<uint16_t>(r(1, 400)), static_cast<uint16_t>(r(1, 250)),
                         static_cast<uint16_t>(rng()), static_cast<uint16_t>(rng() % 3 ? 0 : rng()),
                         r(-50, 360), r(-50, 240), r(-50, 360), r(-50, 240), rng() % 8 == 0});
    }
    auto src = std::make_unique<uint8_t[]>(kSegmentBytes);
    auto got = std::make_unique<uint8_t[]>(kSegmentBytes);
    auto want = std::make_unique<uint8_t[]>(kSegmentBytes);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << " +" << c.src_off << " -> (" << c.x1
                                        << "," << c.y1 << ")-(" << c.x2 << "," << c.y2 << ") +"
                                        << c.dst_off << (c.same_block ? " same block" : ""));
        for (uint32_t i = 0; i < kSegmentBytes; ++i) {
            src[i] = static_cast<uint8_t>(rng());
            got[i] = want[i] = static_cast<uint8_t>(rng());
        }
        const auto run = [&](uint8_t* target, bool reference) {
            gDisplay.DrawTarget = FarPtr{target, c.dst_off};
            const FarPtr from{c.same_block ? target : src.get(), c.src_off};
            if (reference) {
                ScaleBlitReference(from, c.w, c.h, c.x1, c.y1, c.x2, c.y2);
            } else {
                ScaleBlit(from, c.w, c.h, c.x1, c.y1, c.x2, c.y2);
            }
        };
        run(want.get(), true);
        run(got.get(), false);
        ASSERT_TRUE(std::equal(want.get(), want.get() + kSegmentBytes, got.get()));
    }
}

}  // namespace
}  // namespace zb
