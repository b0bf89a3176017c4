// The browser backend. Live: the machine's time follows performance.now(), retrace waits give
// the browser its turn (emscripten_sleep) until the frame's end, finished frames wait for the
// page's next animation frame, keys come from the page's keyboard events, sound goes out
// through Web Audio. Virtual (the page's `headless` parameter): time as in the headless
// backend, scripted keys, the sound rendered in step and dropped; the browser still gets a turn
// now and then so that the page stays alive.
#pragma once
#include <cstdint>
#include <memory>

#include "platform/host.h"
#include "platform/keyscript.h"

namespace zb {

struct WebHostOptions {
    bool virtual_time = false;
    KeyScript keys;  // virtual time only
};

std::unique_ptr<Host> MakeWebHost(WebHostOptions options);

}  // namespace zb
