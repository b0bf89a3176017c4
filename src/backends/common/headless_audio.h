// The headless sound output: it renders its source in step with virtual time, exactly as many
// sample frames as the time since Open holds, and hands them to the tap when one is installed.
// While nothing takes the sound (no tap, no TakeSound) it renders nothing and keeps count
// of the render calls it owes its source; they are made into a scratch buffer, in the same
// pieces, and dropped when a consumer appears or Settle is called, so the source then goes on
// exactly where it would be had every frame been rendered. Frames owed to a source that is taken
// away (SetSource, Close) are dropped with it: the sound kit removes its player only to release it;
// a caller that hands a source on to another device calls Settle first.
#pragma once
#include <cstdint>
#include <memory>

#include "platform/audio.h"

namespace zb {

class HeadlessAudioDevice : public AudioDevice {
  public:
    // A consumer takes the sound from now on (e.g. a recording's track, through the source the
    // device pulls from): the owed frames are rendered first, then every frame as time passes.
    virtual void TakeSound() = 0;
    // Renders and drops the owed frames now; the device goes on owing when nothing takes the
    // sound.
    virtual void Settle() = 0;
    // Sample frames owed to the installed source.
    virtual uint64_t OwedFrames() const = 0;
    // While held (the fast part of a run before its start point) the tap takes no frames (it is
    // still told of every Open), so the device owes its renders unless TakeSound was called;
    // released, the tap goes on from the frame the device has reached, the owed renders made
    // first.
    virtual void HoldOutput(bool held) = 0;
};

// Nothing takes the sound until a tap is installed (SetTap) or TakeSound is called.
std::unique_ptr<HeadlessAudioDevice> MakeHeadlessAudioDevice();

}  // namespace zb
