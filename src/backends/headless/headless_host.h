// The virtual-time backend: no window and no audio device of the host; WaitRetrace advances
// time by exactly one frame, WaitHRetrace by one scan line, other polls by 1 ms. Scripted keys,
// frame dumps and an optional audio device (rendering in step with virtual time).
#pragma once
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/audio.h"
#include "platform/host.h"
#include "platform/keyscript.h"

namespace zb {

struct HeadlessOptions {
    KeyScript keys;
    std::string dump_dir;                                    // empty: no dumps
    std::vector<std::pair<uint64_t, uint64_t>> dump_ranges;  // empty: every frame
    std::unique_ptr<AudioDevice> audio;                      // nullptr: no sound output
    // Extra consumer of every display frame (a video recorder); may be empty.
    std::function<void(const Picture&, uint64_t)> frame_sink;
};

std::unique_ptr<Host> MakeHeadlessHost(HeadlessOptions options);

}  // namespace zb
