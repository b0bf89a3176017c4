// The window: start-up, events (keys, chords, closing, exposure, resizing), fullscreen, the
// title and the message box over the picture. The session paces the show against this front
// end's steady clock and hands it every frame to show; the presenter draws them.
#include "backends/sdl/sdl_host.h"

#include <SDL.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "backends/common/overlay.h"
#include "backends/sdl/sdl_audio.h"
#include "backends/sdl/sdl_chords.h"
#include "backends/sdl/sdl_keys.h"
#include "backends/sdl/sdl_pacing.h"
#include "backends/sdl/sdl_presenter.h"
#include "backends/sdl/sdl_view.h"
#include "backends/sdl/sdl_x11.h"
#include "platform/fonts.h"
#include "platform/printable.h"
#include "platform/timing.h"
#include "session/overlay_facts.h"

namespace zb {

namespace {

using Clock = std::chrono::steady_clock;

constexpr const char* kTitle = "zembrola";
// How long the message box shows a new notice (a paused show shows it all the while).
constexpr int64_t kNoticeNs = 10'000'000'000;

// The window icon: the letter Z of the 8x16 ROM font, doubled, in a copper-to-gold ramp on
// dark blue.
SDL_Surface* MakeIcon() {
    constexpr int kSize = 32;
    SDL_Surface* icon =
        SDL_CreateRGBSurfaceWithFormat(0, kSize, kSize, 32, SDL_PIXELFORMAT_ARGB8888);
    if (!icon) return nullptr;
    const auto font = Font8x16();
    auto* px = static_cast<uint32_t*>(icon->pixels);
    const int pitch = icon->pitch / 4;
    for (int y = 0; y < kSize; ++y) {
        const uint8_t bits = font['Z' * 16 + y / 2];
        for (int x = 0; x < kSize; ++x) {
            const bool lit = x >= 4 && x < 20 + 4 && (bits & (0x80 >> ((x - 4) / 2)));
            const uint32_t colour =
                lit ? 0xFF000000u | uint32_t(0xC0 + y) << 16 | uint32_t(0x50 + 4 * y) << 8 | 0x20u
                    : 0xFF000000u | uint32_t(0x10 + y) << 8 | uint32_t(0x40 + 2 * y);
            px[y * pitch + x] = colour;
        }
    }
    return icon;
}

int64_t Ns(Clock::time_point t) {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(t.time_since_epoch()).count();
}

class SdlHost final : public Frontend {
  public:
    ~SdlHost() override {
        if (gLostHost == this) gLostHost = nullptr;
        if (print_stats_) {
            const double wall_s = std::chrono::duration<double>(Clock::now() - start_).count();
            const std::string report =
                FormatPacingReport(stats_, ProcessCpuSeconds() - start_cpu_s_, wall_s);
            std::fputs(report.c_str(), stderr);
            std::fprintf(stderr, "  renderer       %s\n",
                         presenter_ ? presenter_->RendererNote().c_str() : "");
        }
        audio_.reset();
        presenter_.reset();
        if (window_) SDL_DestroyWindow(window_);
        SDL_Quit();
    }

    bool Init(const SdlHostOptions& opt) {
        // SIGINT and SIGTERM belong to the program's own handler (OnInterruptSignal), which
        // the session turns into exit code 130 or 143; SDL must not make them quit events.
        SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
        SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "nearest");
        SDL_SetHint(SDL_HINT_RENDER_VSYNC, opt.vsync ? "1" : "0");
        SDL_SetHint(SDL_HINT_VIDEO_MINIMIZE_ON_FOCUS_LOSS, "0");
        // The software renderer's image goes to the display as it is, not through an OpenGL
        // texture (which SDL would otherwise draw it with).
        SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
        if (SDL_Init(SDL_INIT_VIDEO) != 0) {
            std::fprintf(stderr,
                         "zembrola: cannot open a window: %s (--headless runs without one)\n",
                         Printable(SDL_GetError()).c_str());
            return false;
        }
        // Without a display SDL falls back to drivers that show nothing; a window nobody can
        // see or type into would wait forever. An explicit SDL_VIDEODRIVER is the user's choice.
        const char* driver = SDL_GetCurrentVideoDriver();
        if (!std::getenv("SDL_VIDEODRIVER") && driver &&
            (std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0 ||
             std::strcmp(driver, "evdev") == 0)) {
            std::fprintf(stderr,
                         "zembrola: no display to open a window on (video driver '%s'); run with "
                         "--headless, or set DISPLAY\n",
                         Printable(driver).c_str());
            SDL_Quit();
            return false;
        }
        // The desktop without its panels; the whole display, or a guess, where that is unknown.
        SDL_Rect usable{0, 0, 1280, 1024};
        if (SDL_GetDisplayUsableBounds(0, &usable) != 0 || usable.w <= 0 || usable.h <= 0) {
            SDL_DisplayMode desktop{};
            if (SDL_GetDesktopDisplayMode(0, &desktop) == 0) usable = {0, 0, desktop.w, desktop.h};
        }
        const WindowPlace place = PlaceWindow(opt.scale, {usable.x, usable.y, usable.w, usable.h});
        if (place.limited) {
            std::fprintf(stderr,
                         "zembrola: a window of scale %d (%dx%d) does not fit the desktop "
                         "(%dx%d): it is %dx%d (scale %d)\n",
                         opt.scale, kViewUnitW * opt.scale, kViewUnitH * opt.scale, usable.w,
                         usable.h, place.w, place.h, place.scale);
        }
        windowed_scale_ = place.scale;
        // Fullscreen comes after the window is there: how depends on the window manager.
        const Uint32 flags = SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
        window_ = SDL_CreateWindow(kTitle, place.x, place.y, place.w, place.h, flags);
        if (!window_) {
            std::fprintf(stderr,
                         "zembrola: cannot open a window: %s (--headless runs without one)\n",
                         Printable(SDL_GetError()).c_str());
            return false;
        }
        SDL_SetWindowMinimumSize(window_, kViewUnitW, kViewUnitH);
        if (SDL_Surface* icon = MakeIcon()) {
            SDL_SetWindowIcon(window_, icon);
            SDL_FreeSurface(icon);
        }
        std::string error;
        presenter_ = SdlPresenter::Create(window_, opt.vsync, error);
        if (!presenter_) {
            std::fprintf(stderr, "zembrola: %s\n", error.c_str());
            return false;
        }
        if (opt.vsync && !presenter_->Vsync()) {
            std::fprintf(stderr, "zembrola: the renderer cannot present with vsync\n");
        }
        print_stats_ = opt.stats;
        if (opt.display_lost) {
            display_lost_ = opt.display_lost;
            gLostHost = this;
            WhenXConnectionLost(window_, &SdlHost::XConnectionLost);
        }
        // Key presses take their characters from the text the keyboard layout produces.
        SDL_StartTextInput();
        SetFullscreen(opt.fullscreen);
        audio_ = std::make_unique<SdlAudioDevice>();
        start_ = Clock::now();
        start_cpu_s_ = ProcessCpuSeconds();
        presenter_->Clear();
        return true;
    }

    bool RealTime() const override { return true; }
    int64_t NowNs() override { return Ns(Clock::now()); }
    void SleepUntilNs(int64_t ns) override {
        std::this_thread::sleep_until(Clock::time_point(
            std::chrono::duration_cast<Clock::duration>(std::chrono::nanoseconds(ns))));
    }
    void WaitForEvents(int ms) override { SDL_WaitEventTimeout(nullptr, ms); }

    void Poll(FrontInput& input) override {
        SDL_Event e;
        while (SDL_PollEvent(&e)) {
            switch (e.type) {
                case SDL_QUIT:
                    input.closed = true;
                    break;
                case SDL_WINDOWEVENT:
                    if (e.window.event == SDL_WINDOWEVENT_CLOSE) input.closed = true;
                    if (e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED && !fullscreen_) {
                        const int scale = ScaleOfWindow(e.window.data1, e.window.data2);
                        if (scale != windowed_scale_) {
                            windowed_scale_ = scale;
                            input.resized = true;
                        }
                    }
                    if (presenter_->Vsync()) presenter_->UpdateRefreshPeriod();
                    redraw_ = true;
                    break;
                case SDL_RENDER_TARGETS_RESET:
                case SDL_RENDER_DEVICE_RESET:
                    redraw_ = true;
                    break;
                case SDL_KEYDOWN:
                    if (const auto command = CommandFor(e.key.keysym.scancode, e.key.keysym.mod)) {
                        input.commands.push_back({*command, e.key.repeat != 0});
                    } else {
                        const SDL_Keysym& k = e.key.keysym;
                        keys_.KeyDown(KeyPress{k.scancode, k.sym, k.mod}, input.keys);
                    }
                    break;
                case SDL_TEXTINPUT:
                    keys_.Text(e.text.text, input.keys);
                    break;
                default:
                    break;
            }
            if (input.closed) return;
        }
        keys_.EndOfEvents(input.keys);
        if (NoticeShown() != notice_shown_ && UpdateMessages()) redraw_ = true;
        if (redraw_ && presenter_->HasSource()) Present();
    }

    bool WantsRetraceFrame(uint64_t) const override { return true; }
    bool ShowsEveryFrame() const override { return true; }

    void Present(const Picture& pic, const FrameFacts& facts) override {
        facts_ = facts;
        // The overlay's numbers change with every frame, whether the picture does or not.
        if (!presenter_->Upload(pic) && !redraw_ && !held_ && !overlay_) {
            if (facts.retrace != 0) ++stats_.frames_unchanged;
            return;
        }
        if (presenter_->Vsync() && !VsyncPresentFits(NowNs(), last_blank_ns_,
                                                     presenter_->RefreshNs(), facts.next_due_ns)) {
            // The display's next refresh comes after the next frame: that frame goes there.
            held_ = true;
            ++stats_.frames_held;
            return;
        }
        const auto ready = Clock::now();
        Present();
        const auto shown = Clock::now();
        if (presenter_->Vsync()) last_blank_ns_ = Ns(shown);
        if (facts.retrace != 0) {
            using Ms = std::chrono::duration<double, std::milli>;
            stats_.AddPresent(double(Ns(shown) - facts.due_ns) / 1e6, Ms(shown - ready).count());
        }
    }

    void ShowState(const ShowStatus& s) override {
        const std::string title = StatusTitle(s);
        if (title != title_) {
            title_ = title;
            SDL_SetWindowTitle(window_, title_.c_str());
        }
        // The overlay shows where the show stands (also while paused).
        if (s.overlay != overlay_ || (overlay_ && s.paused != paused_)) redraw_ = true;
        overlay_ = s.overlay;
        paused_ = s.paused;
        if (s.notice != status_.notice) notice_since_ns_ = NowNs();
        status_ = s;
        if (UpdateMessages()) redraw_ = true;
        if (redraw_ && presenter_->HasSource()) Present();
    }

    bool SetFullscreen(bool on) override;
    bool Fullscreen() const override { return fullscreen_; }
    int WindowScale() const override { return windowed_scale_; }
    const Picture* Shown() const override { return presenter_->Shown(); }
    std::string FilesFolder() const override {
        std::error_code ec;
        const auto dir = std::filesystem::current_path(ec);
        return ec ? "." : dir.string();
    }

    AudioDevice* Audio() override { return audio_.get(); }
    void SetSound(bool heard, bool paused, bool muted, double volume) override {
        audio_->SetVirtual(!heard);
        audio_->SetPaused(paused);
        audio_->SetMuted(muted);
        audio_->SetVolume(volume);
    }
    bool MusicPosition(int& order, int& row) const override {
        return audio_->MusicPosition(order, row);
    }

    void Counted(PacingEvent event) override {
        switch (event) {
            case PacingEvent::LateRetrace:
                ++stats_.late_retraces;
                break;
            case PacingEvent::Reanchor:
                ++stats_.reanchors;
                break;
            case PacingEvent::FrameSkipped:
                ++stats_.frames_skipped;
                break;
        }
    }

  private:
    // The X server has gone (from Xlib's I/O error handler): the sound stops (its thread no
    // longer feeds the outputs), then the program is told; nothing of the window is touched.
    static void XConnectionLost(const char* display) {
        SdlHost* host = gLostHost;
        if (!host) return;
        if (host->audio_) host->audio_->Close();
        host->display_lost_("lost the connection to the X server " + Printable(display));
    }
    static inline SdlHost* gLostHost = nullptr;
    std::function<void(const std::string&)> display_lost_;

    // What the overlay shows now: the machine's count and time, the scene, the music's
    // position, and the DAC and row offsets of the frame shown.
    OverlayInfo OverlayData() const {
        OverlayInfo info = OverlayOf(facts_, presenter_->Shown(), paused_);
        info.has_music = audio_->MusicPosition(info.order, info.row);
        return info;
    }

    // The message box's lines for the status now (a notice for a while after it came, and
    // while paused); true when they changed.
    bool NoticeShown() {
        return !status_.notice.empty() &&
               (status_.paused || NowNs() < notice_since_ns_ + kNoticeNs);
    }
    bool UpdateMessages() {
        notice_shown_ = NoticeShown();
        std::vector<std::string> lines = StatusMessageLines(status_, notice_shown_);
        if (lines == messages_) return false;
        messages_ = std::move(lines);
        return true;
    }

    // The picture in the window, with the overlay when it is on and the message box.
    void Present() {
        if (overlay_) {
            const OverlayInfo info = OverlayData();
            presenter_->Present(&info, messages_);
        } else {
            presenter_->Present(nullptr, messages_);
        }
        redraw_ = false;
        held_ = false;
    }

    SDL_Window* window_ = nullptr;
    std::unique_ptr<SdlPresenter> presenter_;  // the renderer and what it shows
    std::unique_ptr<SdlAudioDevice> audio_;
    bool fullscreen_ = false;
    bool own_fullscreen_ = false;  // borderless over the display (no window manager)
    SDL_Rect windowed_{};          // where the window was before that
    int windowed_scale_ = 0;       // the window's size out of fullscreen (WindowScale)
    std::string title_ = kTitle;
    bool overlay_ = false;
    bool paused_ = false;
    ShowStatus status_;            // as the session reported it last
    int64_t notice_since_ns_ = 0;  // when the notice last changed
    bool notice_shown_ = false;
    std::vector<std::string> messages_;  // the message box's lines (none: no box)
    FrameFacts facts_;                   // of the frame shown last (the overlay's numbers)
    bool redraw_ = true;
    bool held_ = false;          // the presenter holds a frame not presented yet (vsync)
    int64_t last_blank_ns_ = 0;  // when the last vsync present returned (a vertical blank)
    bool print_stats_ = false;
    PacingStats stats_;
    KeyPairing keys_;
    Clock::time_point start_;
    double start_cpu_s_ = 0.0;
};

// Desktop fullscreen where a window manager carries it out; on a bare X server (no manager to
// ask) the window itself goes borderless over the whole display, and back.
bool SdlHost::SetFullscreen(bool on) {
    if (on == fullscreen_) return true;
    if (on) {
        if (HasWindowManager(window_)) {
            SDL_SetWindowFullscreen(window_, SDL_WINDOW_FULLSCREEN_DESKTOP);
            own_fullscreen_ = false;
        } else {
            SDL_Rect bounds{};
            const int display = std::max(SDL_GetWindowDisplayIndex(window_), 0);
            if (SDL_GetDisplayBounds(display, &bounds) != 0) return false;
            SDL_GetWindowPosition(window_, &windowed_.x, &windowed_.y);
            SDL_GetWindowSize(window_, &windowed_.w, &windowed_.h);
            SDL_SetWindowBordered(window_, SDL_FALSE);
            SDL_SetWindowPosition(window_, bounds.x, bounds.y);
            SDL_SetWindowSize(window_, bounds.w, bounds.h);
            SDL_RaiseWindow(window_);
            own_fullscreen_ = true;
        }
    } else if (own_fullscreen_) {
        SDL_SetWindowBordered(window_, SDL_TRUE);
        SDL_SetWindowSize(window_, windowed_.w, windowed_.h);
        SDL_SetWindowPosition(window_, windowed_.x, windowed_.y);
        own_fullscreen_ = false;
    } else {
        SDL_SetWindowFullscreen(window_, 0);
    }
    fullscreen_ = on;
    SDL_ShowCursor(on ? SDL_DISABLE : SDL_ENABLE);
    redraw_ = true;
    return true;
}

}  // namespace

std::string SdlVersion() {
    SDL_version v;
    SDL_GetVersion(&v);
    return std::to_string(v.major) + "." + std::to_string(v.minor) + "." + std::to_string(v.patch);
}

std::unique_ptr<Frontend> MakeSdlHost(const SdlHostOptions& options) {
    auto host = std::make_unique<SdlHost>();
    if (!host->Init(options)) return nullptr;
    return host;
}

}  // namespace zb
