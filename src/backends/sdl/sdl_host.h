// The window front end: an SDL2 window that shows every display frame (4:3, letterboxed,
// sharp-bilinear, through the presenter), a steady clock and sleep for the session's pacing,
// window keys as BIOS key words and the window's chords as session commands, and SDL audio as
// the sound output (silent when the host has none). Its title names the scene that is playing
// and the state of the show; a message box on the picture (in the window only) shows the state
// and the run's messages, which fullscreen would otherwise hide.
#pragma once
#include <functional>
#include <memory>
#include <string>

#include "session/frontend.h"

namespace zb {

struct SdlHostOptions {
    bool fullscreen = false;
    // Initial window size as a multiple of 320x240, held to what the desktop holds (a line on
    // standard error says so); 0 = the largest that fits most of the desktop.
    int scale = 0;
    // Print the pacing report (frames shown and late, lateness, CPU time, re-anchors) to
    // standard error when the window closes.
    bool stats = false;
    // Present in step with the display's refresh (for variable-refresh screens, which can
    // follow the adapter's 70 Hz). The show stays paced by its own clock: a frame whose present
    // would wait past the end of the next frame is not presented.
    bool vsync = false;
    // The X server has gone (Xlib's I/O error): called once, with why, from inside Xlib, which
    // ends the program when it returns. It may finish files and print, but must not touch the
    // window; the program then exits with code 1 (sound already stopped). Empty: Xlib's own
    // message and exit.
    std::function<void(const std::string& why)> display_lost;
};

// Opens the window. Returns nullptr (with a message on standard error) when SDL video cannot
// start. Installs no signal handler: with the program's OnInterruptSignal installed, a SIGINT
// or SIGTERM ends the run (code 130 or 143) at the session's next event pump.
std::unique_ptr<Frontend> MakeSdlHost(const SdlHostOptions& options);
// The version of the SDL library the program runs with ("2.26.5").
std::string SdlVersion();

}  // namespace zb
