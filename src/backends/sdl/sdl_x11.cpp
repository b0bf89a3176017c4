/*
 * Asks the X root window whether a window manager has announced itself there; when X11 is not
 * built in or not the driver in use, the answer is true.
 */
#include "backends/sdl/sdl_x11.h"

#include <SDL_syswm.h>

#if defined(SDL_VIDEO_DRIVER_X11)
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#endif

namespace zb {

bool HasWindowManager(SDL_Window* window) {
#if defined(SDL_VIDEO_DRIVER_X11)
    SDL_SysWMinfo info;
    // SDL reads this version to know the struct's layout, so it must be set before the query.
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return true;
    ::Display* dpy = info.info.x11.display;
    const Atom check = XInternAtom(dpy, "_NET_SUPPORTING_WM_CHECK", True);
    if (check == 0) return false;  // the atom was never made: no manager ever announced itself
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    const int status = XGetWindowProperty(dpy, DefaultRootWindow(dpy), check, 0, 1, False,
                                          XA_WINDOW, &type, &format, &count, &after, &data);
    // A missing property also returns Success, with no items, so the count has to be checked.
    const bool found = status == Success && data && count == 1;
    if (data) XFree(data);
    return found;
#else
    (void)window;
    return true;
#endif
}

}  // namespace zb
