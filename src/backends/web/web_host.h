// The browser front end. Live: the session paces the show to performance.now() (polls and
// retrace waits give the browser its turn, emscripten_sleep, until the wall clock gets there),
// finished frames wait for the page's next animation frame, keys come from the page's keyboard
// events (the page's own chords as session commands), sound goes out through Web Audio.
// Virtual (the page's `headless` parameter): the session runs as fast as it goes, the sound is
// rendered in step and dropped, every 16th retrace frame reaches the page, and the browser
// still gets a turn now and then so that the page stays alive.
#pragma once
#include <memory>
#include <optional>

#include "backends/web/web_data.h"
#include "session/frontend.h"

namespace zb {

std::unique_ptr<Frontend> MakeWebHost(bool virtual_time);

// A data folder the page has handed over (zb_web_data_*): while one waits, a live front end
// reports the run closed so that the next run can use it.
bool DroppedFolderWaiting();
std::optional<DataFiles> TakeDroppedFolder();

}  // namespace zb
