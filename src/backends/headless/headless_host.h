// The virtual-time backend: no window and no audio device of the host; WaitRetrace advances
// time by exactly one frame, WaitHRetrace by one scan line, other polls by 1 ms. Scripted keys,
// frame dumps and an optional audio device (rendering in step with virtual time).
#pragma once
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "session/start_point.h"
#include "platform/audio.h"
#include "platform/host.h"
#include "session/keyscript.h"

namespace zb {

struct HeadlessOptions {
    KeyScript keys;
    std::string dump_dir;                                    // empty: no dumps
    std::vector<std::pair<uint64_t, uint64_t>> dump_ranges;  // empty: every frame
    std::unique_ptr<AudioDevice> audio;                      // nullptr: no sound output
    // Extra consumer of every display frame (a video recorder); may be empty.
    std::function<void(const Picture&, uint64_t)> frame_sink;
    // Before the start point (--start-at) nothing is composed, dumped, traced as a frame or
    // handed to the frame sink, and blocked reads without a scripted key get the default keys;
    // `at_start` (may be empty) runs when it is reached (the WAV file and a recording begin).
    StartPoint start;
    std::function<void()> at_start;
};

std::unique_ptr<Host> MakeHeadlessHost(HeadlessOptions options);

}  // namespace zb
