#include "session/show_pause.h"

namespace zb {

ShowPause::Clock::duration ShowPause::Leave(Clock::time_point now) {
    if (mode_ != Mode::Paused) return Clock::duration::zero();
    return now > since_ ? now - since_ : Clock::duration::zero();
}

ShowPause::Clock::duration ShowPause::Toggle(Clock::time_point now) {
    if (mode_ == Mode::Running) {
        mode_ = Mode::Paused;
        since_ = now;
        return Clock::duration::zero();
    }
    const Clock::duration stood = Leave(now);
    mode_ = Mode::Running;
    return stood;
}

ShowPause::Clock::duration ShowPause::Step(Clock::time_point now) {
    const Clock::duration stood = Leave(now);
    mode_ = Mode::Stepping;
    return stood;
}

bool ShowPause::RetraceBegins(Clock::time_point now) {
    if (mode_ != Mode::Stepping) return false;
    mode_ = Mode::Paused;
    since_ = now;
    return true;
}

}  // namespace zb
