/*
 * Tests the fire filter and the dot scene built on it. The filter is checked first on single
 * pixels with known results, then in each form the processor can run against a plain reference
 * working on a copy, and at the frame's edges. The scene is run under a capturing host that
 * records a FrameLog at each retrace, and the log is then compared with the expected path, pulse,
 * palette, captions and dots. Both halves work on gShow.BackBuffer.
 */
#include "scenes/firedots.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string_view>
#include <vector>

#include "display/frame.h"
#include "display/palette.h"
#include "display/text.h"
#include "platform/avx2_forms.h"
#include "platform/keyboard.h"
#include "runtime/show_state.h"
#include "scenes/fire_filter.h"
#include "support/capture_host.h"
#include "support/machine_fixture.h"

namespace zb {
namespace {

class FireTest : public test::MachineTest {
  protected:
    void SetUp() override {
        test::EnterGraphicsShow();
        SelectFont(6);  // as the typewriter panel leaves it
        // A recognisable pattern within the 6-bit range (0..60), so that the end of a run can show
        // that the scene put this palette back.
        for (int i = 0; i < 768; ++i) gShow.PresentsPalette[i] = static_cast<uint8_t>(i % 61);
    }
    uint8_t& B(int x, int y) { return gShow.BackBuffer[y * 320 + x]; }
};

TEST_F(FireTest, FilterAveragesFourSamplesBelowAndFades) {
    struct Case {
        uint8_t value, expect;
    };
    // With one lit sample out of four the result is value div 4, less 1 unless that is 0: 200
    // gives 50 - 1 = 49, 8 gives 1, 4 gives 0, and 3 is already 0.
    for (const Case c : {Case{1, 0}, Case{2, 0}, Case{3, 0}, Case{4, 0}, Case{8, 1}, Case{200, 49},
                         Case{255, 62}}) {
        SCOPED_TRACE(int(c.value));
        std::fill_n(gShow.BackBuffer, kFrameBytes, 0);
        B(100, 50) = c.value;
        FireFilter();
        // The pixel is sampled by itself and by (x, y-2), (x+2, y-1) and (x-1, y-1).
        EXPECT_EQ(B(100, 50), c.expect);
        EXPECT_EQ(B(100, 48), c.expect);
        EXPECT_EQ(B(102, 49), c.expect);
        EXPECT_EQ(B(99, 49), c.expect);
        const auto lit = std::count_if(gShow.BackBuffer, gShow.BackBuffer + kFrameBytes,
                                       [](uint8_t v) { return v != 0; });
        EXPECT_EQ(lit, c.expect ? 4 : 0);
    }
}

// The filter as defined, one pixel at a time, on a copy.
void ReferenceFireFilter(std::vector<uint8_t>& b) {
    // The samples lie at or after the pixel being written (offsets 0, 318, 321 and 640), so a scan
    // from the top reads values it has not changed yet and can work in place. Scanning from the
    // bottom row up would feed new values into later averages.
    for (int y = 0; y <= 198; ++y) {
        for (int x = 20; x <= 318; ++x) {
            const int o = y * 320 + x;
            // For row 198 the sample two rows down lies past the 64000 bytes of the copy, so it
            // counts as 0 and is not read.
            const int below2 = y == 198 ? 0 : b[o + 640];
            int a = (b[o] + b[o + 318] + below2 + b[o + 321]) / 4;
            // The test for 0 matters: without it a black pixel would become -1 and be stored as
            // 255.
            if (a) --a;
            b[o] = static_cast<uint8_t>(a);
        }
    }
}

// Frames that reach every rounding case and the extremes: noise, noise of the values next to
// the quotient's edges, all 255, 255 and 0 alternating, and a ramp.
std::vector<uint8_t> FireInput(int which) {
    std::vector<uint8_t> f(64000);
    uint32_t r = 99u + uint32_t(which);
    // A fixed seed and a simple generator repeat the same noise in each run. The top byte is used
    // because the low bits of such a generator have short periods.
    const auto next = [&r] { return r = r * 1664525u + 1013904223u, r >> 24; };
    static const uint8_t kEdges[] = {0, 1, 2, 3, 4, 5, 7, 8, 252, 253, 254, 255};
    for (int i = 0; i < 64000; ++i) {
        switch (which) {
            case 0:
                f[i] = static_cast<uint8_t>(next());
                break;
            case 1:
                f[i] = kEdges[next() % 12];
                break;
            case 2:
                f[i] = 255;
                break;
            case 3:
                f[i] = (i + i / 320) % 2 ? 255 : 0;
                break;
            default:
                f[i] = static_cast<uint8_t>(i % 320 + i / 320);
                break;
        }
    }
    return f;
}

TEST_F(FireTest, EveryFormMatchesThePixelByPixelDefinition) {
    struct Form {
        const char* name;
        void (*run)(uint8_t*);
    };
    std::vector<Form> forms = {{"baseline", FireFilterBaseline},
                               {"dispatched", [](uint8_t*) { FireFilter(); }}};
    // Calling the AVX2 form on a processor without those instructions would stop the test program,
    // so it is added on request of the check.
    if (CpuHasAvx2()) forms.push_back({"avx2", FireFilterAvx2});
    for (const Form& form : forms) {
        for (int which = 0; which < 5; ++which) {
            SCOPED_TRACE(testing::Message() << form.name << " input " << which);
            std::vector<uint8_t> want = FireInput(which);
            std::copy(want.begin(), want.end(), gShow.BackBuffer);
            // Each pass works on the result of the one before, so a small difference in rounding
            // has a chance to spread and show.
            for (int pass = 0; pass < 3; ++pass) {
                ReferenceFireFilter(want);
                form.run(gShow.BackBuffer);
            }
            for (int i = 0; i < 64000; ++i) ASSERT_EQ(gShow.BackBuffer[i], want[i]) << i;
        }
    }
}

TEST_F(FireTest, FilterLeavesTheLastRowAndTheSideColumnsAlone) {
    std::fill_n(gShow.BackBuffer, kFrameBytes, 255);
    FireFilter();
    for (int y = 0; y < 200; ++y) {
        for (int x = 0; x < 20; ++x) ASSERT_EQ(B(x, y), 255) << x << "," << y;
        ASSERT_EQ(B(319, y), 255) << y;
    }
    for (int x = 0; x < 320; ++x) ASSERT_EQ(B(x, 199), 255) << x;
    EXPECT_EQ(B(20, 0), 254);
    EXPECT_EQ(B(318, 197), 254);
    // Row 198 samples the zero row behind the frame: (3 x 255) div 4 - 1.
    EXPECT_EQ(B(20, 198), 190);
    EXPECT_EQ(B(318, 198), 190);
    // The bytes behind the frame serve as row 200 for the filter. They must stay 0, or row 198
    // would come out brighter than 190.
    EXPECT_EQ(gShow.BackBuffer[64000], 0);
}

// The disc uses 254 and not 255, so the search for caption pixels of 255 cannot mistake a dot for
// lettering.
TEST_F(FireTest, DotSpriteIsAFilledDisc) {
    const char* rows[10] = {"...XXXX...", ".XXXXXXXX.", ".XXXXXXXX.", "XXXXXXXXXX", "XXXXXXXXXX",
                            "XXXXXXXXXX", "XXXXXXXXXX", ".XXXXXXXX.", ".XXXXXXXX.", "...XXXX..."};
    for (int y = 0; y < 10; ++y) {
        for (int x = 0; x < 10; ++x) EXPECT_EQ(DotSprite[y * 10 + x], rows[y][x] == 'X' ? 254 : 0);
    }
}

// What one frame of the scene holds when its retrace begins.
struct FrameLog {
    int32_t p;
    uint8_t pulse_rgb[3];
    bool caption_lit;  // colour 255 in the caption rows (only a fresh caption has it)
    int caption_left, caption_right;
    // Indexed 1..6 like the entries of SpriteTable; element 0 is unused and stays false.
    bool dot[7];  // entry n's rectangle holds the dot exactly
};

class FireRunTest : public FireTest {
  protected:
    // Retraces count from 1, so a key_at of 0 means that no key is pressed.
    void Run(uint64_t key_at = 0) {
        host.on_retrace = [&, key_at](Machine& m, uint64_t r) {
            FrameLog f{};
            f.p = gFire.P;
            std::copy_n(m.vga.dac.rgb.begin() + 765, 3, f.pulse_rgb);
            // Starting values beyond both screen edges, so the first lit pixel replaces them. They
            // remain when no caption is drawn.
            f.caption_left = 999, f.caption_right = -1;
            for (int y = 100; y < 116; ++y) {
                for (int x = 0; x < 320; ++x) {
                    if (B(x, y) == 255) {
                        f.caption_lit = true;
                        f.caption_left = std::min(f.caption_left, x);
                        f.caption_right = std::max(f.caption_right, x);
                    }
                }
            }
            for (int n = 1; n <= 6; ++n) {
                const SpriteRecord& s = gText.SpriteTable[n];
                bool same = true;
                for (int j = 0; j < 10; ++j) {
                    // The zero corners of the sprite are compared too, so fire showing inside the
                    // 10 x 10 rectangle makes the match fail.
                    for (int i = 0; i < 10; ++i)
                        same &= B(s.X + i, s.Y + j) == DotSprite[j * 10 + i];
                }
                f.dot[n] = same;
            }
            if (r == 1) std::copy(m.vga.dac.rgb.begin(), m.vga.dac.rgb.end(), first_dac.begin());
            log.push_back(f);
            // Pushed after the frame has been logged. The scene sees it in that same frame, so
            // frame key_at is the last one in the log.
            if (r == key_at) m.keyboard.Push(KeyWordForChar('x'));
        };
        machine.host = &host;
        FireDotsScene();
        machine.host = nullptr;
    }
    // Frames are numbered from 1 like the retraces, while the log starts at index 0.
    const FrameLog& At(int frame) const { return log.at(frame - 1); }

    test::CaptureHost host;
    std::vector<FrameLog> log;
    Palette first_dac{};
};

TEST_F(FireRunTest, RunsItsScheduleWithoutKeys) {
    Run();
    ASSERT_EQ(log.size(), 2301u);
    EXPECT_EQ(machine.retraces, 2301u);

    // The path: first step up to 64, then the 46-frame cycle between 57 and 153.
    EXPECT_EQ(At(1).p, 64);
    // From 64 the value gains 4 a frame on average: 64 + 21 * 4 = 148 at frame 22. After 152 it
    // turns and drops by 7 to 145.
    EXPECT_EQ(At(22).p, 148);
    EXPECT_EQ(At(23).p, 152);
    EXPECT_EQ(At(24).p, 145);
    int32_t lo = 999, hi = -1;
    // The comparison starts at frame 30, past the first climb, which need not belong to the
    // repeating cycle.
    for (int n = 30; n <= 2301; ++n) {
        lo = std::min(lo, At(n).p), hi = std::max(hi, At(n).p);
        if (n + 46 <= 2301) {
            ASSERT_EQ(At(n).p, At(n + 46).p) << n;
        }
    }
    EXPECT_EQ(lo, 57);
    EXPECT_EQ(hi, 153);

    // The pulse: 22 first, 63 at most, 20 at least, an 83-frame cycle.
    EXPECT_EQ(At(1).pulse_rgb[0], 22);
    uint8_t pmin = 255, pmax = 0;
    for (int n = 1; n <= 2301; ++n) {
        const uint8_t* c = At(n).pulse_rgb;
        ASSERT_EQ(c[1], c[0]);
        ASSERT_EQ(c[2], 0);
        pmin = std::min(pmin, c[0]), pmax = std::max(pmax, c[0]);
        if (n + 83 <= 2301) {
            ASSERT_EQ(c[0], At(n + 83).pulse_rgb[0]) << n;
        }
    }
    EXPECT_EQ(pmin, 20);
    EXPECT_EQ(pmax, 63);
    // The rise from 22 to 63 takes 41 frames, 1 a frame on average, and the next frame has already
    // turned down to 60.
    EXPECT_EQ(At(42).pulse_rgb[0], 63);
    EXPECT_EQ(At(43).pulse_rgb[0], 60);

    // The fire palette.
    struct Entry {
        int index;
        uint8_t r, g, b;
    };
    // The samples sit at the edges of the 64-entry quarters. Entries 0, 63 and 64 are black, green
    // has reached 31 at 127, and at 191 green is gone with red at 31 and blue at 63. Red ends at
    // 63 in entry 254. Entry 255 is left out because it carries the pulse.
    for (const Entry e : {Entry{0, 0, 0, 0}, Entry{63, 0, 0, 0}, Entry{64, 0, 0, 0},
                          Entry{127, 0, 31, 0}, Entry{128, 0, 31, 0}, Entry{191, 31, 0, 63},
                          Entry{192, 32, 0, 63}, Entry{254, 63, 0, 63}}) {
        EXPECT_EQ(first_dac[3 * e.index], e.r) << e.index;
        EXPECT_EQ(first_dac[3 * e.index + 1], e.g) << e.index;
        EXPECT_EQ(first_dac[3 * e.index + 2], e.b) << e.index;
    }

    // Captions and dots frame by frame.
    struct Case {
        int frame;
        int caption_left, caption_right;  // -1: no caption drawn
        bool dots12, dots34, dots56;
    };
    // The frames are picked as the last before and the first after a change. The first caption is
    // there at 599 and gone at 600, the second comes at 701 together with dots 3 and 4, and dots 1
    // and 2 last until 2199.
    const Case cases[] = {
        {1, 133, 204, true, false, false},   {599, 133, 204, true, false, false},
        {600, -1, -1, true, false, false},   {700, -1, -1, true, false, false},
        {701, 133, 204, true, true, false},  {1299, 133, 204, true, true, false},
        {1300, -1, -1, true, false, false},  {1400, -1, -1, true, false, false},
        {1401, 98, 233, true, true, true},   {1999, 98, 233, true, true, true},
        {2000, -1, -1, true, false, false},  {2199, -1, -1, true, false, false},
        {2200, -1, -1, false, false, false}, {2301, -1, -1, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.frame);
        const FrameLog& f = At(c.frame);
        EXPECT_EQ(f.caption_lit, c.caption_left >= 0);
        if (c.caption_left >= 0) {
            // The caption's extent, less the columns its glyphs leave blank or a dot covers.
            EXPECT_GE(f.caption_left, c.caption_left);
            EXPECT_LE(f.caption_left, c.caption_left + 2);
            EXPECT_LE(f.caption_right, c.caption_right);
            EXPECT_GE(f.caption_right, c.caption_right - 8);
        }
        EXPECT_EQ(f.dot[1] && f.dot[2], c.dots12);
        EXPECT_EQ(f.dot[3] && f.dot[4], c.dots34);
        EXPECT_EQ(f.dot[6], c.dots56);
    }

    // The end: screen cleared, the presents palette back, the target left on BackBuffer.
    const uint8_t* screen = machine.vga.graphics.get();
    EXPECT_TRUE(std::all_of(screen, screen + kFrameBytes, [](uint8_t v) { return !v; }));
    EXPECT_EQ(machine.vga.dac.rgb, gShow.PresentsPalette);
    EXPECT_EQ(gDisplay.DrawTarget.seg, gShow.BackBuffer);
    EXPECT_TRUE(machine.keyboard.Empty());
}

TEST_F(FireRunTest, KeyEndsTheSceneAfterItsFrame) {
    Run(500);
    EXPECT_EQ(machine.retraces, 500u);
    EXPECT_TRUE(machine.keyboard.Empty());
    EXPECT_EQ(machine.vga.dac.rgb, gShow.PresentsPalette);
}

}  // namespace
}  // namespace zb
