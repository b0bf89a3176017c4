// The real window under a virtual X server: the program shows its text screen in it, and
// closing the window or an interrupt ends it promptly with the right exit code.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "backends/sdl/sdl_view.h"
#include "platform/cp866.h"
#include "platform/fonts.h"

// Last: Xlib's macros (None, Bool) would clash with the headers above.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

extern char** environ;

namespace zb {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// --- child processes -----------------------------------------------------------------------

pid_t Spawn(const std::vector<std::string>& args, const std::vector<std::string>& env,
            const std::string& stdout_path = "/dev/null") {
    std::vector<char*> argv, envp;
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    for (const auto& e : env) envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 1, stdout_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
    posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    if (posix_spawnp(&pid, argv[0], &fa, nullptr, argv.data(), envp.data()) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&fa);
    return pid;
}

// The exit code, or nullopt when the child is still running at the deadline; -signal when a
// signal ended it.
std::optional<int> WaitExit(pid_t pid, std::chrono::milliseconds timeout) {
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

void KillChild(pid_t pid) {
    if (pid <= 0) return;
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
}

std::vector<std::string> EnvWith(const std::vector<std::string>& extra) {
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

// --- the text the screen should hold -------------------------------------------------------

std::u32string DecodeUtf8(const std::string& s) {
    std::u32string out;
    for (size_t i = 0; i < s.size();) {
        const auto b = static_cast<unsigned char>(s[i]);
        int n = b < 0x80 ? 0 : b < 0xE0 ? 1 : b < 0xF0 ? 2 : 3;
        char32_t c = n == 0 ? b : b & (0x3F >> n);
        for (int k = 1; k <= n && i + k < s.size(); ++k) c = (c << 6) | (s[i + k] & 0x3F);
        out += c;
        i += 1 + n;
    }
    return out;
}

// The non-blank rows of the first text screen the program waits on, as the headless run
// prints them (it ends there for want of keys).
std::vector<std::string> ExpectedRows(const std::filesystem::path& dir) {
    const std::string out = (dir / "headless.txt").string();
    const pid_t pid = Spawn({ZEMBROLA_BIN, "--headless"}, EnvWith({}), out);
    if (pid <= 0) return {};
    if (!WaitExit(pid, 20s)) {
        KillChild(pid);
        return {};
    }
    std::ifstream in(out);
    std::vector<std::string> rows;
    for (std::string line; std::getline(in, line);) {
        std::string cp;
        for (char32_t c : DecodeUtf8(line)) {
            const int b = UnicodeToCp866(c);
            cp += static_cast<char>(b < 0 ? '?' : b);
        }
        cp.resize(80, ' ');
        rows.push_back(cp);
    }
    return rows;
}

// --- the X server and the window -----------------------------------------------------------

// Xlib's default handler ends the process on an error (a window that vanishes while it is
// looked at), which would leave the children running: errors are ignored instead.
int IgnoreXError(Display*, XErrorEvent*) {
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

std::optional<Shot> TakeShot(Display* dpy, Window w) {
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

// Cells of text row `row` (80x25, 9x16 cells of a 720x400 picture) that do not show the
// characters of `text`: each cell must be two colours laid out as the font's glyph.
int BadCells(const Shot& s, int row, const std::string& text) {
    const ViewRect v = FitPicture(s.w, s.h);
    const auto font = Font8x16();
    int bad = 0;
    for (int c = 0; c < 80; ++c) {
        const auto ch = static_cast<uint8_t>(text[c]);
        uint32_t lit_px[144], unlit_px[144];
        int nlit = 0, nunlit = 0;
        for (int y = 0; y < 16; ++y) {
            const uint8_t bits = font[ch * 16 + y];
            for (int x = 0; x < 9; ++x) {
                const bool lit =
                    x < 8 ? (bits & (0x80 >> x)) != 0 : (ch >= 0xC0 && ch <= 0xDF && (bits & 1));
                const int sx = c * 9 + x, sy = row * 16 + y;
                const int dx = v.x + int((sx + 0.5) * v.w / 720);
                const int dy = v.y + int((sy + 0.5) * v.h / 400);
                (lit ? lit_px[nlit++] : unlit_px[nunlit++]) = s.At(dx, dy);
            }
        }
        auto majority = [](const uint32_t* px, int n, uint32_t& colour) {
            int best = 0;
            for (int i = 0; i < n; ++i) {
                int count = 0;
                for (int j = 0; j < n; ++j) count += px[j] == px[i];
                if (count > best) best = count, colour = px[i];
            }
            return n - best;  // pixels of other colours
        };
        uint32_t fg = 0, bg = 0;
        int wrong = majority(lit_px, nlit, fg) + majority(unlit_px, nunlit, bg);
        if (nlit > 0 && nunlit > 0 && fg == bg) wrong += nlit;
        if (wrong > 4) ++bad;
    }
    return bad;
}

// Every expected row appears, in order, among the screen's 25 rows, cell for cell.
bool ShowsRows(const Shot& s, const std::vector<std::string>& rows, std::string& why) {
    const ViewRect v = FitPicture(s.w, s.h);
    if (v.w < 720 || v.h < 400) {
        why = "window too small to read: " + std::to_string(s.w) + "x" + std::to_string(s.h);
        return false;
    }
    int next = 0;
    for (const std::string& text : rows) {
        while (next < 25 && BadCells(s, next, text) > 0) ++next;
        if (next == 25) {
            why = "row not on screen: \"" + text + "\"";
            return false;
        }
        ++next;
    }
    return true;
}

class SdlWindow : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!x_.Start()) GTEST_SKIP() << "Xvfb cannot start";
        dir_ =
            std::filesystem::temp_directory_path() / ("zembrola_sdl_" + std::to_string(getpid()));
        std::filesystem::create_directories(dir_);
    }
    void TearDown() override {
        KillChild(pid_);
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }

    // Starts the program in the window; returns the window (0 when none came).
    Window StartProgram() {
        pid_ =
            Spawn({ZEMBROLA_BIN, "--scale", "3"},
                  EnvWith({"DISPLAY=" + x_.Name(), "SDL_AUDIODRIVER=dummy", "SDL_VIDEODRIVER=x11"}),
                  (dir_ / "window.txt").string());
        if (pid_ <= 0) return 0;
        return x_.WaitForWindow(15s);
    }

    std::optional<int> Finish(std::chrono::milliseconds timeout) {
        auto code = WaitExit(pid_, timeout);
        if (code) pid_ = -1;
        return code;
    }

    VirtualDisplay x_;
    std::filesystem::path dir_;
    pid_t pid_ = -1;
};

TEST_F(SdlWindow, ShowsTheTextScreenAndClosesWithCodeZero) {
    const auto rows = ExpectedRows(dir_);
    ASSERT_FALSE(rows.empty()) << "the headless run printed no text screen";

    const Window w = StartProgram();
    ASSERT_NE(w, 0u) << "no window titled zembrola";
    // The window fills in within a few frames; look until it shows the text (a shot taken
    // while the blinking cursor is lit on a text row does not match, the next one will).
    std::string why = "no picture";
    bool shown = false;
    for (auto deadline = Clock::now() + 10s; !shown && Clock::now() < deadline;) {
        if (auto shot = TakeShot(x_.Dpy(), w)) shown = ShowsRows(*shot, rows, why);
        if (!shown) std::this_thread::sleep_for(100ms);
    }
    EXPECT_TRUE(shown) << why;

    x_.RequestClose(w);
    const auto code = Finish(5s);
    ASSERT_TRUE(code.has_value()) << "still running 5 s after the window was closed";
    EXPECT_EQ(*code, 0);
}

TEST_F(SdlWindow, InterruptEndsWithCode130) {
    const Window w = StartProgram();
    ASSERT_NE(w, 0u) << "no window titled zembrola";
    kill(pid_, SIGINT);
    const auto code = Finish(5s);
    ASSERT_TRUE(code.has_value()) << "still running 5 s after SIGINT";
    EXPECT_EQ(*code, 130);
}

}  // namespace
}  // namespace zb
