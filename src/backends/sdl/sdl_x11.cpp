#include "backends/sdl/sdl_x11.h"

#include <SDL_syswm.h>

#include <unistd.h>

#if defined(SDL_VIDEO_DRIVER_X11)
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#endif

namespace zb {

#if defined(SDL_VIDEO_DRIVER_X11)
namespace {
void (*gConnectionLost)(const char* display) = nullptr;

// Xlib exits when this returns, and nothing of the display can be used any more: the program
// is told, then ends here. A second break while the first is handled ends it at once.
int OnXIoError(::Display* dpy) {
    static bool handling = false;
    if (!handling && gConnectionLost) {
        handling = true;
        gConnectionLost(dpy ? DisplayString(dpy) : "");
    }
    ::_exit(1);
}
}  // namespace
#endif

void WhenXConnectionLost(SDL_Window* window, void (*lost)(const char* display)) {
#if defined(SDL_VIDEO_DRIVER_X11)
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return;
    gConnectionLost = lost;
    XSetIOErrorHandler(OnXIoError);
#else
    (void)window;
    (void)lost;
#endif
}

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
