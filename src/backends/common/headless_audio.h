// The headless sound output: it renders its source in step with virtual time, exactly as many
// sample frames as the time since Open holds, and hands them to the tap when one is installed.
// While nothing takes the sound (no tap, no TakeSound) it renders nothing and keeps count
// of the render calls it owes its source; they are made into a scratch buffer, in the same
// pieces, and dropped when a consumer appears or Settle is called, so the source then goes on
// exactly where it would be had every frame been rendered. Frames owed to a source that is taken
// away (SetSource, Close) are dropped with it: the sound kit removes its player only to release it;
// a caller that hands a source on to another device calls Settle first. The render calls are
// made in AdvanceTo, or on a worker thread of the device (see HeadlessRender).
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

// Where the device makes its source's render calls.
enum class HeadlessRender {
    // In AdvanceTo, on the thread that advances time.
    InStep,
    // On a thread of the device's own, in the same calls and the same order, while the show goes
    // on: for a run whose only consumer is the tap (a WAV file), on a processor beside the show.
    // AdvanceTo queues the calls; every other call waits until the queued ones are made, so the
    // source and the tap are never used by the device once that call has returned.
    OnWorker,
};

// Nothing takes the sound until a tap is installed (SetTap) or TakeSound is called.
std::unique_ptr<HeadlessAudioDevice> MakeHeadlessAudioDevice(
    HeadlessRender render = HeadlessRender::InStep);

}  // namespace zb
