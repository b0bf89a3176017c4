// The SDL host in this process, under a virtual X server: F12 saves the frame on screen and
// stores no key; the pacing report at close accounts for every retrace frame.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <SDL.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "backends/sdl/sdl_host.h"
#include "platform/machine.h"
#include "platform/program_exit.h"
#include "support/png_read.h"

// Last: it brings in Xlib.
#include "x_session.h"

#if defined(__SANITIZE_ADDRESS__)
// The GL driver that a window loads (and unloads at SDL_Quit) leaves its threads' dynamic TLS
// behind, which the leak checker reports on every window opened in this process: leak checking
// is off for this binary (the address checks stay on).
extern "C" const char* __asan_default_options() {
    return "detect_leaks=0";
}
#endif

namespace zb::test {
namespace {

namespace fs = std::filesystem;

class SdlHostInProcess : public ::testing::Test {
  protected:
    SdlHostInProcess() : scope_(machine_) {}

    void SetUp() override {
        if (!x_.Start()) GTEST_SKIP() << "Xvfb cannot start";
        setenv("DISPLAY", x_.Name().c_str(), 1);
        setenv("SDL_VIDEODRIVER", "x11", 1);
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        dir_ = fs::temp_directory_path() / ("zembrola_host_" + std::to_string(getpid()));
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        old_cwd_ = fs::current_path();
        fs::current_path(dir_);  // where screenshots go
    }
    void TearDown() override {
        machine_.host = nullptr;
        host_.reset();
        if (!old_cwd_.empty()) fs::current_path(old_cwd_);
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }

    bool Open(const SdlHostOptions& opt) {
        host_ = MakeSdlHost(opt);
        machine_.host = host_.get();
        return host_ != nullptr;
    }

    // Mode 13h with a picture of `seed` in video memory and a palette of its own.
    static void DrawGraphics(Machine& m, int seed) {
        Vga& vga = m.vga;
        vga.kind = VgaModeKind::Graphics;
        vga.mode = 0x13;
        for (int i = 0; i < 768; ++i) vga.dac.rgb[i] = uint8_t((i * 5 + seed) & 63);
        for (int i = 0; i < 64000; ++i) vga.graphics[i] = uint8_t(i / 320 + i % 320 + seed);
    }

    static void PushKey(SDL_Keycode key, uint16_t mod = KMOD_NONE) {
        SDL_Event e{};
        e.type = SDL_KEYDOWN;
        e.key.state = SDL_PRESSED;
        e.key.keysym.sym = key;
        e.key.keysym.mod = mod;
        e.key.keysym.scancode = SDL_GetScancodeFromKey(key);
        SDL_PushEvent(&e);
    }

    // The text input SDL sends after the key-down of a key that types something.
    static void PushText(const char* utf8) {
        SDL_Event e{};
        e.type = SDL_TEXTINPUT;
        SDL_strlcpy(e.text.text, utf8, sizeof e.text.text);
        SDL_PushEvent(&e);
    }

    std::vector<fs::path> Pngs() const {
        std::vector<fs::path> out;
        for (const auto& e : fs::directory_iterator(dir_)) {
            if (e.path().extension() == ".png") out.push_back(e.path());
        }
        std::sort(out.begin(), out.end());
        return out;
    }

    VirtualDisplay x_;
    Machine machine_;
    MachineScope scope_;
    std::unique_ptr<Host> host_;
    fs::path dir_, old_cwd_;
};

TEST_F(SdlHostInProcess, F12SavesTheShownFrameAndStoresNoKey) {
    ASSERT_TRUE(Open({}));
    DrawGraphics(machine_, 3);
    WaitVerticalRetrace();      // the frame is on screen now
    DrawGraphics(machine_, 9);  // drawn, not shown yet: the screenshot must not see it

    PushKey(SDLK_F12);
    PushKey(SDLK_a);  // an ordinary key still reaches the buffer
    PushText("a");
    PumpInput();
    uint16_t word = 0;
    ASSERT_TRUE(machine_.keyboard.Pop(word));
    EXPECT_EQ(word, 0x1E61) << "F12 reached the keyboard buffer";
    EXPECT_TRUE(machine_.keyboard.Empty());

    const auto files = Pngs();
    ASSERT_EQ(files.size(), 2u);
    const fs::path raw_path = files[0].string().ends_with("-4x3.png") ? files[1] : files[0];
    const fs::path big_path = raw_path == files[0] ? files[1] : files[0];
    EXPECT_TRUE(std::regex_match(raw_path.filename().string(),
                                 std::regex(R"(zembrola-\d{8}-\d{6}-1\.png)")))
        << raw_path;
    PngFile raw, big;
    ASSERT_TRUE(ReadPng(raw_path, raw));
    ASSERT_TRUE(ReadPng(big_path, big));
    ASSERT_EQ(raw.color_type, PNG_COLOR_TYPE_PALETTE);
    ASSERT_EQ(raw.w, 320);
    ASSERT_EQ(raw.h, 200);
    ASSERT_EQ(raw.palette.size(), 256u);
    for (int i : {0, 77, 255}) {
        EXPECT_EQ(raw.palette[i].green, Dac6To8(uint8_t((3 * i + 1) * 5 + 3) & 63)) << i;
    }
    for (auto [x, y] : {std::pair{0, 0}, {319, 0}, {100, 150}, {319, 199}}) {
        EXPECT_EQ(*raw.Px(x, y), uint8_t(x + y + 3)) << x << "," << y;
    }
    EXPECT_EQ(big.w, 1600);  // 5x6 blocks
    EXPECT_EQ(big.h, 1200);
    EXPECT_EQ(big.Rgb(1599, 1199), raw.Rgb(319, 199));

    // A second screenshot of the same second gets the next number.
    PushKey(SDLK_F12);
    PumpInput();
    EXPECT_GE(Pngs().size(), 4u);
    EXPECT_TRUE(machine_.keyboard.Empty());
}

// The window keys: Ctrl+F8 mutes and unmutes (the title says so), Ctrl+F9 ends the show as the
// close button does; neither reaches the keyboard buffer. The title names the innermost scene.
TEST_F(SdlHostInProcess, WindowKeysAndTitle) {
    ASSERT_TRUE(Open({}));
    const Window w = x_.WaitForWindow(5s);
    ASSERT_NE(w, 0u);
    std::string last;
    const auto title = [&] {  // the title once it has settled (SDL sends it in its own time)
        for (int i = 0; i < 40; ++i) {
            PumpInput();
            XSync(x_.Dpy(), False);
            const std::string now = x_.Title(w);
            if (now != last) {
                last = now;
                return now;
            }
            std::this_thread::sleep_for(25ms);
        }
        return last;
    };
    EXPECT_EQ(title(), "zembrola");
    host_->SceneChanged("LogoScene", true);
    host_->SceneChanged("TypewriterPanel", true);
    EXPECT_EQ(title(), "zembrola - TypewriterPanel");
    host_->SceneChanged("TypewriterPanel", false);
    EXPECT_EQ(title(), "zembrola - LogoScene");

    PushKey(SDLK_F8, KMOD_LCTRL);
    EXPECT_EQ(title(), "zembrola - LogoScene - muted");
    PushKey(SDLK_F8, KMOD_LCTRL);
    EXPECT_EQ(title(), "zembrola - LogoScene");
    EXPECT_TRUE(machine_.keyboard.Empty()) << "the mute key reached the show";

    PushKey(SDLK_F9, KMOD_LCTRL);
    try {
        PumpInput();
        ADD_FAILURE() << "Ctrl+F9 did not end the show";
    } catch (const ProgramExit& e) {
        EXPECT_EQ(e.code, 0);
    }
    EXPECT_TRUE(machine_.keyboard.Empty());
    // Once the user has closed the show, no closing screen is kept up.
    machine_.vga.kind = VgaModeKind::Text;
    EXPECT_EQ(host_->ProgramEnds(machine_, 0), 0);
}

// At the end a text screen stays until a key (here one already pressed) and the program's code
// is kept; a graphics screen is not kept.
TEST_F(SdlHostInProcess, ClosingTextScreenWaitsForAKey) {
    ASSERT_TRUE(Open({}));
    DrawGraphics(machine_, 1);
    WaitVerticalRetrace();
    EXPECT_EQ(host_->ProgramEnds(machine_, 3), 3);
    machine_.vga.kind = VgaModeKind::Text;
    machine_.vga.mode = 3;
    WaitVerticalRetrace();
    PushKey(SDLK_a);
    PushText("a");
    EXPECT_EQ(host_->ProgramEnds(machine_, 1), 1);
}

// The window shows 320x200 at 960x720 (3 x 3.6) by sharp-bilinear: every source column is
// exactly three screen columns, and every source row covers 3.6 screen rows (each with at
// least two rows of its own colour, and blends only where rows meet), where nearest neighbour
// would give rows of 3 and 4.
TEST_F(SdlHostInProcess, EverySourcePixelCoversTheSameArea) {
    SdlHostOptions opt;
    opt.scale = 3;
    ASSERT_TRUE(Open(opt));
    const Window w = x_.WaitForWindow(5s);
    ASSERT_NE(w, 0u);
    for (const bool rows : {true, false}) {
        Vga& vga = machine_.vga;
        vga.kind = VgaModeKind::Graphics;
        vga.mode = 0x13;
        vga.dac.rgb.fill(0);
        for (int i = 3; i < 6; ++i) vga.dac.rgb[i] = 63;  // colour 1 white
        for (int i = 0; i < 64000; ++i) vga.graphics[i] = uint8_t(rows ? (i / 320) & 1 : i & 1);
        std::optional<Shot> shot;
        for (int tries = 0; tries < 20; ++tries) {
            WaitVerticalRetrace();
            XSync(x_.Dpy(), False);
            shot = TakeShot(x_.Dpy(), w);
            if (shot && shot->w == 960 && shot->h == 720 &&
                (shot->At(480, rows ? 5 : 360) & 0xFF) > 128) {
                break;
            }
        }
        ASSERT_TRUE(shot);
        ASSERT_EQ(shot->w, 960);
        ASSERT_EQ(shot->h, 720);
        const auto white = [&](int i) {  // along the axis under test, through the middle
            const uint32_t c = rows ? shot->At(480, i) : shot->At(i, 360);
            return double(c & 0xFF) / 255.0;
        };
        const int size = rows ? 720 : 960, count = rows ? 200 : 320;
        const double step = double(size) / count;
        for (int s = 1; s < count; s += 2) {  // the white rows or columns
            double mass = 0;
            int pure = 0;
            for (int i = int(s * step); i < size && i < (s + 1) * step; ++i) {
                mass += white(i);
                pure += white(i) == 1.0;
            }
            ASSERT_NEAR(mass, step, 0.2) << (rows ? "row " : "column ") << s;
            ASSERT_GE(pure, 2) << (rows ? "row " : "column ") << s;
            if (!rows) {
                ASSERT_EQ(pure, 3) << "column " << s;
            }
        }
    }
}

struct Report {
    unsigned shown = 0, unchanged = 0, held = 0, late = 0;
    double mean = 0, max = 0;
    bool found = false;
};

Report ParseReport(const std::string& text) {
    Report r;
    std::smatch m;
    const std::regex shown(R"(frames shown +(\d+) \(unchanged (\d+), held back for vsync (\d+)\))");
    const std::regex late(R"(frames late +(\d+))");
    const std::regex lateness(R"(lateness +mean (-?[\d.]+) ms, max (-?[\d.]+) ms)");
    if (std::regex_search(text, m, shown)) {
        r.shown = unsigned(std::stoul(m[1]));
        r.unchanged = unsigned(std::stoul(m[2]));
        r.held = unsigned(std::stoul(m[3]));
        r.found = true;
    }
    if (std::regex_search(text, m, late)) r.late = unsigned(std::stoul(m[1]));
    if (std::regex_search(text, m, lateness)) {
        r.mean = std::stod(m[1]);
        r.max = std::stod(m[2]);
    } else {
        r.found = false;
    }
    return r;
}

TEST_F(SdlHostInProcess, StatsAccountForEveryRetraceFrameAtClose) {
    constexpr int kRetraces = 70;  // one second of the adapter's frames
    for (const bool vsync : {false, true}) {
        SdlHostOptions opt;
        opt.stats = true;
        opt.vsync = vsync;
        Machine m;  // the clocks of a new host and a new machine start together
        MachineScope scope(m);
        ::testing::internal::CaptureStderr();
        auto host = MakeSdlHost(opt);
        ASSERT_TRUE(host);
        m.host = host.get();
        for (int i = 0; i < kRetraces; ++i) {
            DrawGraphics(m, i / 2);  // every other frame repeats the one before
            WaitVerticalRetrace();
        }
        m.host = nullptr;
        host.reset();
        const std::string err = ::testing::internal::GetCapturedStderr();
        std::printf("vsync %s:\n%s", vsync ? "on" : "off", err.c_str());
        const Report r = ParseReport(err);
        ASSERT_TRUE(r.found) << err;
        EXPECT_EQ(r.shown + r.unchanged + r.held, unsigned(kRetraces)) << err;
        if (!vsync) {
            // Half the frames repeat the one on screen; every other is presented.
            EXPECT_EQ(r.unchanged, unsigned(kRetraces / 2)) << err;
            EXPECT_EQ(r.held, 0u) << err;
        }
        EXPECT_LE(r.late, r.shown);
        EXPECT_GE(r.max, r.mean);
        EXPECT_NE(err.find("re-anchors"), std::string::npos);
    }
}

TEST_F(SdlHostInProcess, NoReportUnlessAsked) {
    ::testing::internal::CaptureStderr();
    ASSERT_TRUE(Open({}));
    DrawGraphics(machine_, 1);
    WaitVerticalRetrace();
    machine_.host = nullptr;
    host_.reset();
    EXPECT_EQ(::testing::internal::GetCapturedStderr().find("pacing"), std::string::npos);
}

}  // namespace
}  // namespace zb::test
