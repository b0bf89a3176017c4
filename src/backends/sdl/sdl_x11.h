// What SDL does not tell about an X11 display: whether a window manager runs on it (without
// one, a bare X server, as on a party beamer, nothing carries out a fullscreen request, so the
// window makes itself cover the screen), and that the X server has gone.
#pragma once
#include <SDL.h>

namespace zb {

// False only on an X11 display without a window manager (no _NET_SUPPORTING_WM_CHECK window).
bool HasWindowManager(SDL_Window* window);

// When the connection to the X server of `window` breaks (the server died), Xlib calls its I/O
// error handler and ends the program when that returns. Makes that handler call `lost` with
// the display's name instead, then end the program with code 1 (`lost` can end it itself).
// Does nothing off X11.
void WhenXConnectionLost(SDL_Window* window, void (*lost)(const char* display));

}  // namespace zb
