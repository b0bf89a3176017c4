// The virtual-time backend: no window and no audio device of the host; WaitRetrace advances
// time by exactly one frame, WaitHRetrace by one scan line, other polls by 1 ms. Scripted keys,
// frame sinks (dumps) and an optional audio device (rendering in step with virtual time).
#pragma once
#include <functional>
#include <memory>
#include <vector>

#include "platform/audio.h"
#include "platform/host.h"
#include "session/keyscript.h"
#include "session/sinks.h"
#include "session/start_point.h"

namespace zb {

struct HeadlessOptions {
    KeyScript keys;
    // Where the display frames go besides the trace (frame dumps), each getting those it
    // wants; not owned, and finished by the caller. At every event pump they report their
    // failures (Check), and so does `check_outputs` (may be empty) for the outputs that are
    // not frame sinks.
    std::vector<FrameSink*> sinks;
    std::function<void()> check_outputs;
    std::unique_ptr<AudioDevice> audio;  // nullptr: no sound output
    // Extra consumer of every display frame (a video recorder); may be empty.
    std::function<void(const Picture&, uint64_t)> frame_sink;
    // Before the start point (--start-at) nothing is composed, dumped, traced as a frame or
    // handed to a frame sink, and blocked reads without a scripted key get the default keys;
    // `at_start` (may be empty) runs when it is reached (the WAV file and a recording begin).
    StartPoint start;
    std::function<void()> at_start;
};

std::unique_ptr<Host> MakeHeadlessHost(HeadlessOptions options);

}  // namespace zb
