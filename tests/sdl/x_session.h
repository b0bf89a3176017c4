// Test helpers for the window: child processes, a virtual X server (Xvfb) and looking at
// (and typing into, and closing) the program's window through Xlib.
#pragma once
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <thread>
#include <vector>

// Last: Xlib's macros (None, Bool) would clash with headers included after them.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>

extern char** environ;

namespace zb::test {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// --- child processes -----------------------------------------------------------------------

// Starts a child with an argument vector; its standard output goes to `stdout_path`, its
// standard error to `stderr_path`, and it runs in `cwd` (empty: ours).
inline pid_t Spawn(const std::vector<std::string>& args, const std::vector<std::string>& env,
                   const std::string& stdout_path = "/dev/null",
                   const std::string& stderr_path = "/dev/null", const std::string& cwd = "") {
    std::vector<char*> argv, envp;
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    for (const auto& e : env) envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 1, stdout_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
    posix_spawn_file_actions_addopen(&fa, 2, stderr_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
    if (!cwd.empty()) posix_spawn_file_actions_addchdir_np(&fa, cwd.c_str());
    pid_t pid = -1;
    if (posix_spawnp(&pid, argv[0], &fa, nullptr, argv.data(), envp.data()) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&fa);
    return pid;
}

// The exit code, or nullopt when the child is still running at the deadline; -signal when a
// signal ended it.
inline std::optional<int> WaitExit(pid_t pid, std::chrono::milliseconds timeout) {
    const auto deadline = Clock::now() + timeout;
    for (;;) {
        int status = 0;
        const pid_t r = waitpid(pid, &status, WNOHANG);
        if (r == pid) {
            if (WIFEXITED(status)) return WEXITSTATUS(status);
            if (WIFSIGNALED(status)) return -WTERMSIG(status);
        }
        if (r < 0) return -1000;
        if (Clock::now() >= deadline) return std::nullopt;
        std::this_thread::sleep_for(20ms);
    }
}

inline void KillChild(pid_t pid) {
    if (pid <= 0) return;
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
}

inline std::vector<std::string> EnvWith(const std::vector<std::string>& extra) {
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        const std::string s = *e;
        bool replaced = false;
        for (const auto& x : extra) {
            if (s.compare(0, x.find('=') + 1, x, 0, x.find('=') + 1) == 0) replaced = true;
        }
        if (!replaced) env.push_back(s);
    }
    env.insert(env.end(), extra.begin(), extra.end());
    return env;
}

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
        pid_ = Spawn({"Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0", "1280x1024x24",
                      "-nolisten", "tcp"},
                     EnvWith({}));  // the pipe's write end is inherited
        close(fds[1]);
        if (pid_ <= 0) {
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
        KillChild(pid_);
    }

    const std::string& Name() const { return name_; }
    Display* Dpy() const { return dpy_; }

    // The viewable top-level window titled "zembrola", or 0.
    Window FindWindow() {
        Window root = DefaultRootWindow(dpy_), parent, *children = nullptr;
        unsigned n = 0;
        Window found = 0;
        if (!XQueryTree(dpy_, root, &root, &parent, &children, &n)) return 0;
        for (unsigned i = 0; i < n && !found; ++i) {
            char* title = nullptr;
            if (XFetchName(dpy_, children[i], &title) && title) {
                XWindowAttributes a;
                if (std::strcmp(title, "zembrola") == 0 &&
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
            e.xkey.time = CurrentTime;
            e.xkey.same_screen = True;
            e.xkey.keycode = XKeysymToKeycode(dpy_, sym);
            XSendEvent(dpy_, w, True, type == KeyPress ? KeyPressMask : KeyReleaseMask, &e);
        }
        XFlush(dpy_);
    }

  private:
    pid_t pid_ = -1;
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
