// How well the window kept time: how late each retrace frame reached the screen, compared with
// the moment its frame ended on the emulated adapter, and what the run cost in CPU time.
#pragma once
#include <cstdint>
#include <string>

namespace zb {

// A frame shown more than this long after its end counts as late.
constexpr double kLateFrameMs = 2.0;

struct PacingStats {
    uint64_t frames_shown = 0;  // retrace frames presented
    uint64_t frames_late = 0;   // of those, later than kLateFrameMs
    double lateness_sum_ms = 0.0;
    double lateness_max_ms = 0.0;
    double present_sum_ms = 0.0;  // time spent in the renderer's present call
    double present_max_ms = 0.0;
    uint64_t frames_unchanged = 0;  // retrace frames equal to the one on screen (not presented)
    uint64_t frames_held = 0;       // frames not presented because vsync would have blocked
    uint64_t frames_skipped = 0;    // frames passed in a burst (the clock jumped ahead)
    uint64_t late_retraces = 0;     // retrace waits that found their frame already over
    uint64_t reanchors = 0;

    // A retrace frame reached the screen `lateness_ms` after its frame ended (negative: early);
    // its present call took `present_ms` of that.
    void AddPresent(double lateness_ms, double present_ms);
    double MeanLatenessMs() const;
    double MeanPresentMs() const;
};

// CPU seconds (user and system, every thread) the process has used so far.
double ProcessCpuSeconds();

// The report printed at exit: frames shown and late, lateness, CPU time over `wall_s`
// seconds, re-anchors.
std::string FormatPacingReport(const PacingStats& s, double cpu_s, double wall_s);

// With vsync, a present waits for the display's next vertical blank. Given the last blank seen
// (`last_blank_ns`, 0: none seen yet) and the display's refresh period, true when that wait
// ends by `deadline_ns` (the end of the next emulated frame), so presenting cannot hold the
// show up beyond its frame. All times in nanoseconds on one clock.
bool VsyncPresentFits(int64_t now_ns, int64_t last_blank_ns, int64_t period_ns,
                      int64_t deadline_ns);

}  // namespace zb
