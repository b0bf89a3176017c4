// Pausing the show in a live host (the window, the page): while paused the machine stands still
// (the host stays in its event pump) and the sound is paused; a step lets the show run on to the
// next retrace wait and pauses it there. Whenever the show's clock resumes after standing still,
// the host moves its clock anchor by the wall time that passed, so the show neither races to catch
// up nor leaves the music behind.
#pragma once
#include <chrono>

namespace zb {

class ShowPause {
  public:
    using Clock = std::chrono::steady_clock;

    // The machine stands still (the host stays in its event pump).
    bool Paused() const { return mode_ == Mode::Paused; }
    // The sound is paused: while paused, and while a step runs (steps are silent).
    bool Silent() const { return mode_ != Mode::Running; }

    // The pause key: running pauses; paused or stepping resumes. Returns how long the show
    // stood still (the clock anchor moves by it).
    Clock::duration Toggle(Clock::time_point now);
    // The step key: runs on to the next retrace wait (pausing first when running). Returns how
    // long the show stood still.
    Clock::duration Step(Clock::time_point now);
    // A retrace wait begins; true when a step ends there (the show is paused from now).
    bool RetraceBegins(Clock::time_point now);

  private:
    enum class Mode { Running, Paused, Stepping };
    Clock::duration Leave(Clock::time_point now);

    Mode mode_ = Mode::Running;
    Clock::time_point since_{};  // when the pause began
};

}  // namespace zb
