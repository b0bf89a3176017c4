// The browser backend. The machine's time is virtual as in the headless backend, and scripted
// keys are pressed as there. Live: the time is paced to performance.now() (polls and retrace
// waits give the browser its turn, emscripten_sleep, until the wall clock gets there), finished
// frames wait for the page's next animation frame, keys also come from the page's keyboard
// events, sound goes out through Web Audio. Virtual (the page's `headless` parameter): as fast
// as it goes, the sound rendered in step and dropped; the browser still gets a turn now and
// then so that the page stays alive. With a start point both run as the headless backend's fast
// part until there (full speed, no frame on the page or in the trace, the music advanced
// silently, the menus answered by the scripted keys, then the defaults); live, the clock is
// anchored to the machine's time there. Live, the window's pause and step chords work too.
#pragma once
#include <cstdint>
#include <memory>
#include <optional>

#include "session/start_point.h"
#include "backends/web/web_data.h"
#include "platform/host.h"
#include "session/keyscript.h"

namespace zb {

struct WebHostOptions {
    bool virtual_time = false;
    KeyScript keys;
    StartPoint start;
};

std::unique_ptr<Host> MakeWebHost(WebHostOptions options);

// A data folder the page has handed over (zb_web_data_*): while one waits, a live host's event
// pump ends the show (exit code 0) so that the next run can use it.
bool DroppedFolderWaiting();
std::optional<DataFiles> TakeDroppedFolder();

}  // namespace zb
