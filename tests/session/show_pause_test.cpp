// The pause and step keys as a state: when the show stands still, when the sound is off, and
// how far the clock anchor moves when the show goes on.
#include <gtest/gtest.h>

#include "session/show_pause.h"

namespace zb {
namespace {

using namespace std::chrono_literals;
using Clock = ShowPause::Clock;

TEST(ShowPause, PauseStepAndResumeMoveTheClockByTheTimeStoodStill) {
    const Clock::time_point t0{};
    ShowPause p;
    EXPECT_FALSE(p.Paused());
    EXPECT_FALSE(p.Silent());
    EXPECT_FALSE(p.RetraceBegins(t0)) << "a running show does not stop at a retrace";

    EXPECT_EQ(p.Toggle(t0 + 1s), Clock::duration::zero());  // pause
    EXPECT_TRUE(p.Paused());
    EXPECT_TRUE(p.Silent());
    EXPECT_EQ(p.Toggle(t0 + 4s), 3s);  // resume after 3 s
    EXPECT_FALSE(p.Paused());
    EXPECT_FALSE(p.Silent());

    // Step from running: no standing still, silent, and paused at the next retrace.
    EXPECT_EQ(p.Step(t0 + 5s), Clock::duration::zero());
    EXPECT_FALSE(p.Paused());
    EXPECT_TRUE(p.Silent());
    EXPECT_TRUE(p.RetraceBegins(t0 + 5s + 14ms));
    EXPECT_TRUE(p.Paused());
    EXPECT_FALSE(p.RetraceBegins(t0 + 6s)) << "paused, no step ends";

    // Step from paused: the time since the step ended counts.
    EXPECT_EQ(p.Step(t0 + 7s + 14ms), 2s);
    EXPECT_FALSE(p.Paused());
    EXPECT_EQ(p.Step(t0 + 8s), Clock::duration::zero()) << "stepping, not standing still";
    EXPECT_TRUE(p.RetraceBegins(t0 + 8s));
    EXPECT_FALSE(p.RetraceBegins(t0 + 8s + 14ms)) << "one step, one retrace";
    EXPECT_EQ(p.Toggle(t0 + 10s), 2s);  // resume
    EXPECT_FALSE(p.Silent());

    // The pause key during a step resumes at once.
    p.Step(t0 + 11s);
    EXPECT_EQ(p.Toggle(t0 + 12s), Clock::duration::zero());
    EXPECT_FALSE(p.Silent());
    EXPECT_FALSE(p.RetraceBegins(t0 + 13s));
}

}  // namespace
}  // namespace zb
