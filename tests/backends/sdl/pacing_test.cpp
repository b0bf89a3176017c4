// The pacing report's arithmetic and the vsync guard that keeps presents within a frame.
#include <gtest/gtest.h>

#include <string>

#include "backends/sdl/sdl_pacing.h"

namespace zb {
namespace {

TEST(SdlPacing, CountsLateFramesAndLateness) {
    PacingStats s;
    EXPECT_EQ(s.MeanLatenessMs(), 0.0);
    for (double ms : {0.5, -0.25, 2.0, 2.5, 9.25}) s.AddPresent(ms, ms / 2);
    EXPECT_EQ(s.frames_shown, 5u);
    EXPECT_EQ(s.frames_late, 2u);  // only beyond 2 ms
    EXPECT_DOUBLE_EQ(s.MeanLatenessMs(), 14.0 / 5);
    EXPECT_DOUBLE_EQ(s.lateness_max_ms, 9.25);
    EXPECT_DOUBLE_EQ(s.MeanPresentMs(), 7.0 / 5);
    EXPECT_DOUBLE_EQ(s.present_max_ms, 9.25 / 2);

    PacingStats early;  // all early: the maximum is the latest of them, not zero
    early.AddPresent(-3.0, 0.0);
    early.AddPresent(-1.0, 0.0);
    EXPECT_DOUBLE_EQ(early.lateness_max_ms, -1.0);
}

TEST(SdlPacing, ReportNamesEveryFigure) {
    PacingStats s;
    s.AddPresent(1.0, 0.5);
    s.AddPresent(4.0, 1.5);
    s.reanchors = 3;
    s.frames_held = 7;
    const std::string r = FormatPacingReport(s, 0.5, 10.0);
    EXPECT_NE(r.find("frames shown   2 (unchanged 0, held back for vsync 7)"), std::string::npos)
        << r;
    EXPECT_NE(r.find("frames late    1 "), std::string::npos) << r;
    EXPECT_NE(r.find("mean 2.50 ms, max 4.00 ms (present call mean 1.00, max 1.50)"),
              std::string::npos)
        << r;
    EXPECT_NE(r.find("0.50 s, 5.0% of wall time"), std::string::npos) << r;
    EXPECT_NE(r.find("re-anchors     3 "), std::string::npos) << r;
    EXPECT_NE(FormatPacingReport(PacingStats{}, 0, 0).find("0.0% of wall time"), std::string::npos);
}

TEST(SdlPacing, VsyncPresentMustEndWithinTheNextFrame) {
    constexpr int64_t kMs = 1'000'000;
    constexpr int64_t k60Hz = 16'666'667;
    struct Case {
        int64_t now, last_blank, period, deadline;
        bool fits;
    };
    const Case cases[] = {
        {100 * kMs, 0, k60Hz, 110 * kMs, true},               // no blank seen yet
        {100 * kMs, 95 * kMs, k60Hz, 114 * kMs, true},        // next blank at 111.7
        {100 * kMs, 95 * kMs, k60Hz, 111 * kMs, false},       // ... comes too late
        {100 * kMs, 50 * kMs, k60Hz, 101 * kMs, true},        // 50 + 3 periods = 100.0
        {100 * kMs, 50 * kMs, k60Hz, 100 * kMs + 500, true},  // exactly on a blank
        {200 * kMs, 99 * kMs, 6'944'444, 207 * kMs, true},    // 144 Hz: within 7 ms always
        {100 * kMs, 100 * kMs, k60Hz, 114 * kMs, true},       // a blank right now
        {100 * kMs, 101 * kMs, k60Hz, 114 * kMs, true},       // blank ahead (clock jitter)
        {100 * kMs, 90 * kMs, 0, 101 * kMs, true},            // no period known
    };
    for (const Case& c : cases) {
        EXPECT_EQ(VsyncPresentFits(c.now, c.last_blank, c.period, c.deadline), c.fits)
            << c.now << " " << c.last_blank << " " << c.period << " " << c.deadline;
    }
}

}  // namespace
}  // namespace zb
