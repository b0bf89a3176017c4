// Where a run's display frames go besides the front end: frame dumps, a video recording. The
// session hands every sink the frames it wants, in order, on the show's thread.
#pragma once
#include <cstdint>

#include "platform/picture.h"

namespace zb {

// An output the session looks after: checked at every event pump (a failure since the last one
// is reported there, on the show's thread, with OutputFailed) and finished when the run ends.
class Output {
  public:
    virtual ~Output() = default;
    virtual void Check() {}
    // The run is over: everything still queued is written; a failure is reported.
    virtual void Finish() {}
};

class FrameSink : public Output {
  public:
    // Whether the sink takes the frame that WaitRetrace call `retrace` ends (0: a frame that no
    // retrace wait ended, which only a recording takes).
    virtual bool Wants(uint64_t retrace) const = 0;
    // A buffer of the sink's own to compose that frame into (so it is not copied), or nullptr.
    virtual Picture* Buffer() { return nullptr; }
    // The frame, composed (into Buffer() when the sink lent one).
    virtual void Take(const Picture& pic, uint64_t retrace) = 0;
};

}  // namespace zb
