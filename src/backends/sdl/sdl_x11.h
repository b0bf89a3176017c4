// What SDL does not tell about an X11 display: whether a window manager runs on it. Without
// one (a bare X server, as on a party beamer) nothing carries out a fullscreen request, so the
// window makes itself cover the screen.
#pragma once
#include <SDL.h>

namespace zb {

// False only on an X11 display without a window manager (no _NET_SUPPORTING_WM_CHECK window).
bool HasWindowManager(SDL_Window* window);

}  // namespace zb
