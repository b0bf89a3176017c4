// Test helpers for the window: a virtual X server (Xvfb) and looking at (and typing into, and
// closing) the program's window through Xlib.
#pragma once
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "support/child_process.h"

// Last: Xlib's macros (None, Bool) would clash with headers included after them.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>

namespace zb::test {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// --- the X server and the window -----------------------------------------------------------

// Xlib's default handler ends the process on an error (a window that vanishes while it is
// looked at), which would leave the children running: errors are ignored instead.
inline int IgnoreXError(Display*, XErrorEvent*) {
    return 0;
}

class VirtualDisplay {
  public:
    bool Start() {
        int fds[2];
        if (pipe(fds) != 0) return false;
        fcntl(fds[0], F_SETFD, FD_CLOEXEC);
        ChildOptions options;
        options.search_path = true;
        options.stdout_file = options.stderr_file = "/dev/null";
        // The pipe's write end is inherited.
        const bool started = xvfb_.Start({"Xvfb", "-displayfd", std::to_string(fds[1]), "-screen",
                                          "0", "1280x1024x24", "-nolisten", "tcp"},
                                         options);
        close(fds[1]);
        if (!started) {
            close(fds[0]);
            return false;
        }
        std::string number;
        pollfd p{fds[0], POLLIN, 0};
        const auto deadline = Clock::now() + 10s;
        while (Clock::now() < deadline) {
            if (poll(&p, 1, 100) > 0) {
                char buf[16];
                const ssize_t n = read(fds[0], buf, sizeof buf);
                if (n <= 0) break;
                number.append(buf, size_t(n));
                if (number.find('\n') != std::string::npos) break;
            }
        }
        close(fds[0]);
        while (!number.empty() && (number.back() == '\n' || number.back() == ' ')) {
            number.pop_back();
        }
        if (number.empty()) return false;
        name_ = ":" + number;
        XSetErrorHandler(IgnoreXError);
        for (auto deadline = Clock::now() + 5s; !dpy_ && Clock::now() < deadline;) {
            dpy_ = XOpenDisplay(name_.c_str());
            if (!dpy_) std::this_thread::sleep_for(50ms);
        }
        return dpy_ != nullptr;
    }

    ~VirtualDisplay() {
        if (dpy_) XCloseDisplay(dpy_);
        xvfb_.Kill();
    }

    // Ends the X server at once, as a crash would (this side's connection is closed first).
    void KillServer() {
        if (dpy_) XCloseDisplay(dpy_);
        dpy_ = nullptr;
        xvfb_.Kill();
    }

    const std::string& Name() const { return name_; }
    Display* Dpy() const { return dpy_; }

    // The viewable top-level window whose title begins with "zembrola" (it goes on with the
    // scene that is playing), or 0.
    Window FindWindow() {
        Window root = DefaultRootWindow(dpy_), parent, *children = nullptr;
        unsigned n = 0;
        Window found = 0;
        if (!XQueryTree(dpy_, root, &root, &parent, &children, &n)) return 0;
        for (unsigned i = 0; i < n && !found; ++i) {
            char* title = nullptr;
            if (XFetchName(dpy_, children[i], &title) && title) {
                XWindowAttributes a;
                if (std::strncmp(title, "zembrola", 8) == 0 &&
                    XGetWindowAttributes(dpy_, children[i], &a) && a.map_state == IsViewable) {
                    found = children[i];
                }
                XFree(title);
            }
        }
        if (children) XFree(children);
        return found;
    }

    Window WaitForWindow(std::chrono::milliseconds timeout) {
        const auto deadline = Clock::now() + timeout;
        while (Clock::now() < deadline) {
            if (Window w = FindWindow()) return w;
            std::this_thread::sleep_for(50ms);
        }
        return 0;
    }

    // The window's title (WM_NAME), or "" when it has none.
    std::string Title(Window w) {
        char* title = nullptr;
        std::string out;
        if (XFetchName(dpy_, w, &title) && title) {
            out = title;
            XFree(title);
        }
        return out;
    }

    // Waits until the title contains `part`; false at the timeout.
    bool WaitForTitle(Window w, const std::string& part, std::chrono::milliseconds timeout) {
        for (auto deadline = Clock::now() + timeout; Clock::now() < deadline;) {
            if (Title(w).find(part) != std::string::npos) return true;
            std::this_thread::sleep_for(50ms);
        }
        return false;
    }

    // The window's size as the X server has it.
    std::pair<int, int> Size(Window w) {
        XWindowAttributes a{};
        if (!XGetWindowAttributes(dpy_, w, &a)) return {0, 0};
        return {a.width, a.height};
    }

    // The close button: the window manager's WM_DELETE_WINDOW message.
    void RequestClose(Window w) {
        XEvent e{};
        e.xclient.type = ClientMessage;
        e.xclient.window = w;
        e.xclient.message_type = XInternAtom(dpy_, "WM_PROTOCOLS", False);
        e.xclient.format = 32;
        e.xclient.data.l[0] = static_cast<long>(XInternAtom(dpy_, "WM_DELETE_WINDOW", False));
        e.xclient.data.l[1] = CurrentTime;
        XSendEvent(dpy_, w, False, NoEventMask, &e);
        XFlush(dpy_);
    }

    // A key press and release sent to the window (which gets the input focus first).
    void PressKey(Window w, KeySym sym) {
        XSetInputFocus(dpy_, w, RevertToParent, CurrentTime);
        XSync(dpy_, False);
        std::this_thread::sleep_for(100ms);  // the focus change reaches the program first
        for (const int type : {KeyPress, KeyRelease}) {
            XEvent e{};
            e.xkey.type = type;
            e.xkey.display = dpy_;
            e.xkey.window = w;
            e.xkey.root = DefaultRootWindow(dpy_);
            e.xkey.subwindow = 0;
            // Each event a time of its own: SDL takes a release followed by a press of the same
            // key at the same time for auto-repeat, so a program that pumps late would see the
            // next press as a repeat (which F12 and the chords ignore).
            key_time_ += 50;
            e.xkey.time = key_time_;
            e.xkey.same_screen = True;
            e.xkey.keycode = XKeysymToKeycode(dpy_, sym);
            XSendEvent(dpy_, w, True, type == KeyPress ? KeyPressMask : KeyReleaseMask, &e);
        }
        XFlush(dpy_);
    }

  private:
    Time key_time_ = 1000;
    Child xvfb_;
    std::string name_;
    Display* dpy_ = nullptr;
};

struct Shot {
    int w = 0, h = 0;
    std::vector<uint32_t> rgb;
    uint32_t At(int x, int y) const { return rgb[size_t(y) * w + x]; }
};

inline std::optional<Shot> TakeShot(Display* dpy, Window w) {
    XWindowAttributes a;
    std::optional<Shot> shot;
    if (XGetWindowAttributes(dpy, w, &a) && a.width > 0 && a.height > 0) {
        if (XImage* img = XGetImage(dpy, w, 0, 0, unsigned(a.width), unsigned(a.height), AllPlanes,
                                    ZPixmap)) {
            shot.emplace();
            shot->w = a.width;
            shot->h = a.height;
            shot->rgb.resize(size_t(a.width) * a.height);
            for (int y = 0; y < a.height; ++y) {
                for (int x = 0; x < a.width; ++x) {
                    shot->rgb[size_t(y) * a.width + x] = XGetPixel(img, x, y) & 0xFFFFFF;
                }
            }
            XDestroyImage(img);
        }
    }
    return shot;
}

}  // namespace zb::test
