// The real-time backend: an SDL2 window that shows every display frame (4:3, letterboxed,
// sharp-bilinear), virtual machine time paced to the wall clock, window keys as BIOS key words
// beside the scripted ones, and SDL audio as the sound output (silent when the host has none).
// The window's own keys (see sdl_chords.h) never reach the show; its title names the scene that
// is playing.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/host.h"
#include "session/keyscript.h"
#include "session/sinks.h"
#include "session/start_point.h"

namespace zb {

struct SdlHostOptions {
    bool fullscreen = false;
    int scale = 0;  // initial window size as a multiple of 320x240; 0 = fit the desktop
    // Print the pacing report (frames shown and late, lateness, CPU time, re-anchors) to
    // standard error when the host closes.
    bool stats = false;
    // Present in step with the display's refresh (for variable-refresh screens, which can
    // follow the adapter's 70 Hz). The show stays paced by its own clock: a frame whose present
    // would wait past the end of the next frame is not presented.
    bool vsync = false;
    // As in the headless backend: where the display frames go besides the window (frame
    // dumps), not owned and finished by the caller, and what reports failed outputs at every
    // event pump (with each sink's Check; may be empty).
    std::vector<FrameSink*> sinks;
    std::function<void()> check_outputs;
    // Before the start point (--start-at) the window runs on virtual time at full speed and
    // shows, plays, dumps and traces no frame; blocked reads get the default keys. At the start
    // point its clock is anchored to the machine's time and the sound comes on.
    StartPoint start;
    // Called on every pass of the event pump while the show is paused (tests look at the
    // paused window from here).
    std::function<void()> while_paused;
    KeyScript keys;  // scripted keys (--keys), pressed as in the headless backend
};

// The window as the program's main drives it. Its rewind chord (Ctrl+F4) stops the run
// (ProgramExit, code 0) and asks for a new one: the program from its start on a fresh machine,
// with the keys that landed before the point replayed at full speed up to it. The window, its
// sound device, the pause and the overlay stay as they are.
class WindowHost : public Host {
  public:
    // Once, after the program has ended: the retrace the rewind chord asked to go back to (0:
    // the start of the run), or nullopt when the program ended otherwise.
    virtual std::optional<uint64_t> TakeRewind() = 0;
    // The run that replays to the rewind's point begins: `keys` are pressed as --keys are, and
    // the run is shown from WaitRetrace call `start_retrace` (0: from its start).
    virtual void BeginRun(KeyScript keys, uint64_t start_retrace) = 0;
};

// Opens the window. Returns nullptr (with a message on standard error) when SDL video cannot
// start. Installs no signal handler: with the program's OnInterruptSignal installed, a SIGINT
// or SIGTERM ends the program (code 130 or 143) at the next event pump.
std::unique_ptr<WindowHost> MakeSdlHost(const SdlHostOptions& options);
// The version of the SDL library the program runs with ("2.26.5").
std::string SdlVersion();

}  // namespace zb
