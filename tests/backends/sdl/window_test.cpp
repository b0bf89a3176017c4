// The real window under a virtual X server: the program shows its text screen in it, and
// closing the window or an interrupt ends it promptly with the right exit code; F12 saves the
// screen without pressing a key.
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "support/png_read.h"

// Last: it brings in Xlib.
#include "screen_text.h"

namespace zb::test {
namespace {

class SdlWindow : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!x_.Start()) GTEST_SKIP() << "Xvfb cannot start";
        dir_ =
            std::filesystem::temp_directory_path() / ("zembrola_sdl_" + std::to_string(getpid()));
        std::filesystem::create_directories(dir_);
    }
    void TearDown() override {
        program_.Kill();
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }

    // Starts the program in the window, in its own directory; returns the window (0 when none
    // came).
    Window StartProgram() {
        std::filesystem::create_directories(dir_ / "cwd");
        ChildOptions options;
        options.set_env = {"DISPLAY=" + x_.Name(), "SDL_AUDIODRIVER=dummy", "SDL_VIDEODRIVER=x11",
                           // a sanitizer build: D-Bus and the GL driver keep allocations
                           // to the end, which would turn the exit code into 1
                           "ASAN_OPTIONS=detect_leaks=0"};
        options.stdout_file = dir_ / "window.txt";
        options.stderr_file = dir_ / "window.err";
        options.cwd = dir_ / "cwd";
        if (!program_.Start({ZEMBROLA_BIN, "--scale", "3"}, options)) return 0;
        return x_.WaitForWindow(15s);
    }

    // Looks at the window until it shows `rows` (true) or `timeout` passes.
    bool WaitForRows(Window w, const std::vector<std::string>& rows,
                     std::chrono::milliseconds timeout, std::string& why) {
        why = "no picture";
        for (auto deadline = Clock::now() + timeout; Clock::now() < deadline;) {
            if (auto shot = TakeShot(x_.Dpy(), w)) {
                if (ShowsRows(*shot, FitPicture(shot->w, shot->h), rows, why)) return true;
            }
            std::this_thread::sleep_for(100ms);
        }
        return false;
    }

    // What the program wrote to standard error (for failure messages).
    std::string ChildErrors() const {
        std::ifstream in(dir_ / "window.err");
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    std::optional<int> Finish(std::chrono::milliseconds timeout) { return program_.Wait(timeout); }

    VirtualDisplay x_;
    std::filesystem::path dir_;
    Child program_;
};

TEST_F(SdlWindow, ShowsTheTextScreenAndClosesWithCodeZero) {
    const auto rows = ExpectedRows(dir_);
    ASSERT_FALSE(rows.empty()) << "the headless run printed no text screen";

    const Window w = StartProgram();
    ASSERT_NE(w, 0u) << "no window titled zembrola";
    // The window fills in within a few frames; look until it shows the text (a shot taken
    // while the blinking cursor is lit on a text row does not match, the next one will).
    std::string why;
    EXPECT_TRUE(WaitForRows(w, rows, 10s, why)) << why;

    x_.RequestClose(w);
    const auto code = Finish(5s);
    ASSERT_TRUE(code.has_value()) << "still running 5 s after the window was closed";
    EXPECT_EQ(*code, 0) << ChildErrors();
}

// The PNGs in the program's directory: raw frames and their 4:3 copies.
void ListShots(const std::filesystem::path& dir, std::vector<std::string>& raw,
               std::vector<std::string>& scaled) {
    raw.clear();
    scaled.clear();
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(dir, ec)) {
        const std::string p = e.path().string();
        if (!p.ends_with(".png")) continue;
        (p.ends_with("-4x3.png") ? scaled : raw).push_back(p);
    }
    std::sort(raw.begin(), raw.end());
    std::sort(scaled.begin(), scaled.end());
}

TEST_F(SdlWindow, F12SavesTheMenuScreenWithoutPressingAKey) {
    const auto rows = ExpectedRows(dir_);
    const auto rows_after_1 = ExpectedRows(dir_, "1");  // the menu moved on
    ASSERT_FALSE(rows.empty());
    ASSERT_GT(rows_after_1.size(), rows.size());
    const Window w = StartProgram();
    ASSERT_NE(w, 0u) << "no window titled zembrola";
    std::string why;
    ASSERT_TRUE(WaitForRows(w, rows, 10s, why)) << why;

    // A few shots: one taken while the blinking cursor is lit on a text row shows that row
    // differently, the others show the menu exactly.
    constexpr int kShots = 4;
    std::vector<std::string> raw, scaled;
    for (int i = 0; i < kShots; ++i) {
        x_.PressKey(w, XK_F12);
        std::this_thread::sleep_for(150ms);
    }
    for (auto deadline = Clock::now() + 5s; Clock::now() < deadline;) {
        ListShots(dir_ / "cwd", raw, scaled);
        if (raw.size() >= kShots && scaled.size() >= kShots) break;
        std::this_thread::sleep_for(50ms);
    }
    ASSERT_EQ(raw.size(), size_t(kShots)) << "one raw PNG a press";
    ASSERT_EQ(scaled.size(), size_t(kShots)) << "one 4:3 PNG a press";
    int matching = 0;
    for (int i = 0; i < kShots; ++i) {
        PngFile png, big;
        ASSERT_TRUE(ReadPng(raw[i], png)) << raw[i];
        ASSERT_TRUE(ReadPng(scaled[i], big)) << scaled[i];
        EXPECT_EQ(png.w, 720);
        EXPECT_EQ(png.h, 400);
        EXPECT_EQ(png.color_type, PNG_COLOR_TYPE_RGB);
        EXPECT_EQ(big.w, 1280);
        EXPECT_EQ(big.h, 960);
        EXPECT_EQ(big.color_type, PNG_COLOR_TYPE_RGB);
        if (png.w != 720 || png.h != 400 || png.color_type != PNG_COLOR_TYPE_RGB) continue;
        Shot shot;
        shot.w = 720;
        shot.h = 400;
        for (int y = 0; y < 400; ++y) {
            for (int x = 0; x < 720; ++x) shot.rgb.push_back(png.Rgb(x, y));
        }
        matching += ShowsRows(shot, ViewRect{0, 0, 720, 400}, rows, why);
    }
    EXPECT_GE(matching, kShots - 1) << "the screenshots do not show the menu: " << why;

    // F12 stored no key: the menu is where it was; a key the menu takes moves it on.
    std::string unused;
    EXPECT_FALSE(WaitForRows(w, rows_after_1, 500ms, unused)) << "the menu took a key";
    x_.PressKey(w, XK_1);
    EXPECT_TRUE(WaitForRows(w, rows_after_1, 5s, why)) << "the window takes no keys: " << why;
}

// Runs a helper program against the virtual display; false when it is missing or fails.
bool RunOnDisplay(const VirtualDisplay& x, const std::vector<std::string>& args) {
    ChildOptions options;
    options.set_env = {"DISPLAY=" + x.Name()};
    options.search_path = true;
    Child child;
    if (!child.Start(args, options)) return false;
    const auto code = child.Wait(10s);
    if (!code) child.Kill();
    return code == 0;
}

// A French (AZERTY) keyboard answers the menus as a PC with a French keyboard driver would: the
// key marked 1 types '&', and '1' with Shift; é (a letter CP866 lacks) and a dead key (no text)
// store their scan codes with character 0, which a menu reads as two keys (0, then the scan
// code). The keys are real presses (XTEST) through the server's layout, so the window sees the
// key-downs and text input a user's keyboard gives.
TEST_F(SdlWindow, FrenchLayoutAnswersTheMenus) {
    if (!RunOnDisplay(x_, {"setxkbmap", "-display", x_.Name(), "fr"})) {
        GTEST_SKIP() << "setxkbmap cannot set a French layout";
    }
    const std::vector<std::vector<std::string>> menus = {
        ExpectedRows(dir_), ExpectedRows(dir_, "1"), ExpectedRows(dir_, "1,x,x")};
    for (const auto& rows : menus) ASSERT_FALSE(rows.empty());
    const Window w = StartProgram();
    ASSERT_NE(w, 0u) << "no window titled zembrola";
    std::string why;
    ASSERT_TRUE(WaitForRows(w, menus[0], 10s, why)) << why;

    const auto type = [&](const char* keys) {
        XSetInputFocus(x_.Dpy(), w, RevertToParent, CurrentTime);
        XSync(x_.Dpy(), False);
        std::this_thread::sleep_for(100ms);  // the focus change reaches the program first
        return RunOnDisplay(x_, {"xdotool", "key", keys});
    };
    // '&' names no card: the card menu waits on.
    if (!type("ampersand")) GTEST_SKIP() << "xdotool cannot type";
    std::string unused;
    EXPECT_FALSE(WaitForRows(w, menus[1], 700ms, unused)) << "'&' was taken as a digit";
    ASSERT_TRUE(type("shift+ampersand"));
    EXPECT_TRUE(WaitForRows(w, menus[1], 5s, why)) << "Shift with the key marked 1: " << why;
    // é answers the address and the interrupt menus (auto-detect both).
    ASSERT_TRUE(type("eacute"));
    EXPECT_TRUE(WaitForRows(w, menus[2], 5s, why)) << "é: " << why;
    // The dead key answers the last menu: the program goes on and its screen leaves the menu.
    ASSERT_TRUE(type("dead_circumflex"));
    bool left = false;
    for (auto deadline = Clock::now() + 5s; !left && Clock::now() < deadline;) {
        left = !WaitForRows(w, menus[2], 1s, unused);
    }
    EXPECT_TRUE(left) << "the dead key was not taken";
}

TEST_F(SdlWindow, InterruptOrTerminateEndsWith128PlusTheSignal) {
    for (const auto& [signal_number, want] : {std::pair{SIGINT, 130}, {SIGTERM, 143}}) {
        const Window w = StartProgram();
        ASSERT_NE(w, 0u) << "no window titled zembrola";
        program_.Signal(signal_number);
        const auto code = Finish(5s);
        ASSERT_TRUE(code.has_value()) << "still running 5 s after signal " << signal_number;
        EXPECT_EQ(*code, want) << ChildErrors();
    }
}

}  // namespace
}  // namespace zb::test
