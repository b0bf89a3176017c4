// The SDL host in this process, under a virtual X server: F12 saves the frame on screen and
// stores no key; the pacing report at close accounts for every retrace frame.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <SDL.h>

#include <filesystem>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "backends/sdl/sdl_host.h"
#include "platform/machine.h"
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

    static void PushKey(SDL_Keycode key) {
        SDL_Event e{};
        e.type = SDL_KEYDOWN;
        e.key.state = SDL_PRESSED;
        e.key.keysym.sym = key;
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
    EXPECT_EQ(big.w, 1280);
    EXPECT_EQ(big.h, 960);
    EXPECT_EQ(big.Rgb(1279, 959), raw.Rgb(319, 199));

    // A second screenshot of the same second gets the next number.
    PushKey(SDLK_F12);
    PumpInput();
    EXPECT_GE(Pngs().size(), 4u);
    EXPECT_TRUE(machine_.keyboard.Empty());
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
