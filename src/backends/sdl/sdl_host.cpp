// The real-time host: the machine's time is virtual, as in the headless backend (a clock poll is
// 1 ms, a blocked key read lets one frame pass at a time), and paced to the wall clock (one dot
// = 1/25.175 MHz since the host started): polls and retrace waits sleep until the wall clock
// reaches the machine's time. The same keys landing at the same points therefore give the same
// show as a headless run. Every display frame that ends is shown in the window.
#include "backends/sdl/sdl_host.h"

#include <SDL.h>
#include <SDL_opengl.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "backends/sdl/sdl_audio.h"
#include "backends/sdl/sdl_chords.h"
#include "backends/sdl/sdl_keys.h"
#include "backends/sdl/sdl_overlay.h"
#include "backends/sdl/sdl_pacing.h"
#include "backends/sdl/sdl_screenshot.h"
#include "backends/sdl/sdl_view.h"
#include "backends/sdl/sdl_x11.h"
#include "platform/fonts.h"
#include "platform/machine.h"
#include "platform/program_exit.h"
#include "platform/timing.h"
#include "platform/trace.h"
#include "session/scene_starts.h"
#include "session/scripted_keys.h"
#include "session/show_pause.h"

namespace zb {

namespace {

using Clock = std::chrono::steady_clock;

// How far the wall clock may run ahead of the machine's time before the clock is re-anchored.
constexpr uint64_t kMaxLagDots = 3 * kDotsPerFrame;

// Assumed when the display does not say how often it refreshes.
constexpr int kDefaultRefreshHz = 60;

// How long the last text screen stays up at the end unless a key is pressed.
constexpr auto kEndScreenTime = std::chrono::seconds(5);
// How often the window's events are looked at before the start point.
constexpr auto kFastPumpSpacing = std::chrono::milliseconds(20);
// How long a note (a screenshot's name) stays in the window title.
constexpr auto kTitleNoteTime = std::chrono::seconds(3);
// While paused the event pump sleeps until an event comes, or this long at most (so that an
// interrupt and the title's notes are seen to).
constexpr int kPausedWaitMs = 100;
// The key word of Space (scan code 39h), which ends a scene.
constexpr uint16_t kSpaceWord = 0x3920;
// Within this many retraces (one second) of a scene's start the rewind goes to the scene before.
constexpr uint64_t kRewindGrace = 70;

constexpr const char* kTitle = "zembrola";
// ASCII: SDL on X11 sets no title it cannot convert to the locale (C, unless set).
constexpr const char* kTitleSeparator = " - ";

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

// The name of the OpenGL renderer (GL_RENDERER) behind an SDL renderer that draws with
// OpenGL, or "" for one that does not.
std::string GlRendererName(SDL_Renderer* renderer) {
    SDL_RendererInfo info{};
    if (SDL_GetRendererInfo(renderer, &info) != 0 || !info.name ||
        std::strncmp(info.name, "opengl", 6) != 0 || !SDL_GL_GetCurrentContext()) {
        return "";
    }
    using GetString = const GLubyte*(APIENTRY*)(GLenum);
    const auto get = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
    const GLubyte* name = get ? get(GL_RENDERER) : nullptr;
    return name ? reinterpret_cast<const char*>(name) : "";
}

// OpenGL drawn by the processor: Mesa's llvmpipe, softpipe and swrast, and the like.
bool IsSoftwareRasterizer(std::string_view gl_renderer) {
    for (const char* name :
         {"llvmpipe", "softpipe", "swrast", "Software Rasterizer", "SwiftShader", "GDI Generic"}) {
        if (gl_renderer.find(name) != std::string_view::npos) return true;
    }
    return false;
}

class SdlHost final : public WindowHost {
  public:
    ~SdlHost() override {
        if (print_stats_) {
            const double wall_s = std::chrono::duration<double>(Clock::now() - start_).count();
            const std::string report =
                FormatPacingReport(stats_, ProcessCpuSeconds() - start_cpu_s_, wall_s);
            std::fputs(report.c_str(), stderr);
            std::fprintf(stderr, "  renderer       %s\n", renderer_note_.c_str());
        }
        audio_.reset();
        if (overlay_tex_) SDL_DestroyTexture(overlay_tex_);
        if (view_tex_) SDL_DestroyTexture(view_tex_);
        if (prescaled_) SDL_DestroyTexture(prescaled_);
        if (texture_) SDL_DestroyTexture(texture_);
        if (renderer_) SDL_DestroyRenderer(renderer_);
        if (window_) SDL_DestroyWindow(window_);
        SDL_Quit();
    }

    bool Init(const SdlHostOptions& opt) {
        // SIGINT and SIGTERM belong to the program's own handler (OnInterruptSignal), which
        // the event pump turns into exit code 130 or 143; SDL must not make them quit events.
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
                         SDL_GetError());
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
                         driver);
            SDL_Quit();
            return false;
        }
        SDL_DisplayMode desktop{};
        int dw = 1280, dh = 1024;
        if (SDL_GetDesktopDisplayMode(0, &desktop) == 0) dw = desktop.w, dh = desktop.h;
        int w, h;
        InitialWindowSize(opt.scale, dw, dh, w, h);
        // Fullscreen comes after the window is there: how depends on the window manager.
        const Uint32 flags = SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
        window_ =
            SDL_CreateWindow(kTitle, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, w, h, flags);
        if (!window_) {
            std::fprintf(stderr,
                         "zembrola: cannot open a window: %s (--headless runs without one)\n",
                         SDL_GetError());
            return false;
        }
        SDL_SetWindowMinimumSize(window_, kViewUnitW, kViewUnitH);
        if (SDL_Surface* icon = MakeIcon()) {
            SDL_SetWindowIcon(window_, icon);
            SDL_FreeSurface(icon);
        }
        // The emulated adapter's 70 Hz is paced by the host's own clock; vsync (when asked
        // for) only decides when a finished frame reaches the screen.
        const Uint32 sync = opt.vsync ? SDL_RENDERER_PRESENTVSYNC : 0;
        renderer_ = SDL_CreateRenderer(window_, -1, sync);
        if (renderer_) {
            const std::string gl = GlRendererName(renderer_);
            // Without a GPU, OpenGL is drawn by the processor, on many threads, at several
            // times the cost of the window's own scaling into the window's own image. Only
            // SDL_RENDER_DRIVER (the user's choice) or --vsync (which needs OpenGL) keeps it.
            if (!SDL_GetHint(SDL_HINT_RENDER_DRIVER) && !opt.vsync && IsSoftwareRasterizer(gl)) {
                SDL_DestroyRenderer(renderer_);
                renderer_ = nullptr;
                renderer_note_ = " (OpenGL here is " + gl + ", drawn by the processor)";
            } else if (!gl.empty()) {
                renderer_note_ = " (" + gl + ")";
            }
        }
        if (!renderer_) renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_SOFTWARE | sync);
        if (!renderer_) {
            std::fprintf(stderr, "zembrola: cannot draw in the window: %s\n", SDL_GetError());
            return false;
        }
        SDL_RendererInfo info{};
        SDL_GetRendererInfo(renderer_, &info);
        vsync_ = opt.vsync && (info.flags & SDL_RENDERER_PRESENTVSYNC);
        if (opt.vsync && !vsync_) {
            std::fprintf(stderr, "zembrola: the renderer cannot present with vsync\n");
        }
        if (vsync_) UpdateRefreshPeriod();
        max_texture_w_ = info.max_texture_width;
        max_texture_h_ = info.max_texture_height;
        can_prescale_ = SDL_RenderTargetSupported(renderer_);
        scale_here_ = (info.flags & SDL_RENDERER_SOFTWARE) != 0;
        renderer_note_ = (info.name ? info.name : "?") + renderer_note_;
        print_stats_ = opt.stats;
        script_ = ScriptedKeys(opt.keys);
        sinks_ = opt.sinks;
        check_outputs_ = opt.check_outputs;
        while_paused_ = opt.while_paused;
        // Key presses take their characters from the text the keyboard layout produces.
        SDL_StartTextInput();
        SetFullscreen(opt.fullscreen);
        audio_ = std::make_unique<SdlAudioDevice>();
        start_point_ = opt.start;
        if (Fast()) audio_->SetVirtual(true);
        anchor_ = Clock::now();
        start_ = anchor_;
        start_cpu_s_ = ProcessCpuSeconds();
        Clear();
        return true;
    }

    // A poll moves the machine's time as in the headless backend and waits for the wall clock
    // to get there, so a program that polls in a loop sleeps instead of spinning.
    uint64_t PollTime(uint64_t) override {
        idle_ = false;
        const uint64_t t = VirtualPollTime(pc());
        SleepUntilDots(t, false);
        return t;
    }

    void SleepUntil(uint64_t t) override {
        idle_ = false;
        SleepUntilDots(t, true);
    }

    void RetraceBegins(Machine& m, uint64_t retrace) override {
        idle_ = false;
        script_.Pump(m);
        if (start_point_.RetraceBegins(retrace)) StartShowing(m);
        if (pause_.RetraceBegins(Clock::now())) {
            ShowNow(m);  // a step ends here
            ApplySound();
            UpdateTitle();
        }
    }

    bool WantsPicture(uint64_t) const override { return !Fast(); }
    bool ShowsFrames() const override { return !Fast(); }

    // Every frame that can show something new. While the program sits blocked on a key,
    // nothing but the blink phase (cursor every 8 frames, blinking text every 16) changes the
    // screen, so only the frames where it turns are composed; and of the frames that a clock
    // jump (a long load) passes all at once, only the last.
    bool WantsEveryFrame() const override {
        if (Fast()) return false;
        const Machine& m = pc();
        if (Idle(m) && m.frames_shown % 8 != 0) return false;
        if (ToDots(Clock::now()) > m.now + kDotsPerFrame) {
            ++stats_.frames_skipped;
            return false;
        }
        return true;
    }

    void FrameShown(const Picture& pic, uint64_t retrace) override {
        if (retrace != 0) {
            TraceFrame(pic);
            for (FrameSink* sink : sinks_) {
                if (sink->Wants(retrace)) sink->Take(pic, retrace);
            }
        }
        KeepOverlayData(pc());
        // The overlay's numbers change with every frame, whether the picture does or not.
        if (!Upload(pic) && !redraw_ && !held_ && !overlay_) {
            if (retrace != 0) ++stats_.frames_unchanged;
            return;
        }
        // The frame ends now on the adapter's clock: that is when it should be on screen.
        const uint64_t end_dots = pc().now;
        if (vsync_ && !VsyncPresentFits(Ns(Clock::now()), last_blank_ns_, refresh_ns_,
                                        Ns(anchor_ + FromDots(end_dots + kDotsPerFrame)))) {
            // The display's next refresh comes after the next frame: that frame goes there.
            held_ = true;
            ++stats_.frames_held;
            return;
        }
        const auto ready = Clock::now();
        Present();
        const auto shown = Clock::now();
        if (vsync_) last_blank_ns_ = Ns(shown);
        if (retrace != 0) {
            using Ms = std::chrono::duration<double, std::milli>;
            stats_.AddPresent(Ms(shown - (anchor_ + FromDots(end_dots))).count(),
                              Ms(shown - ready).count());
        }
    }

    // Paused, the pump does not return until the show goes on: the machine stands still, and
    // the window keeps answering (redraws, chords, closing) while the pump sleeps on events.
    void PumpEvents(Machine& m) override {
        PumpOnce(m);
        while (pause_.Paused() && !Fast()) {
            if (while_paused_) while_paused_();
            SDL_WaitEventTimeout(nullptr, kPausedWaitMs);
            PumpOnce(m);
        }
    }

    void PumpOnce(Machine& m) {
        if (gInterruptRequested) closed_ = true;  // an interrupt ends at once, too
        for (FrameSink* sink : sinks_) sink->Check();
        if (check_outputs_) check_outputs_();
        ThrowIfInterrupted();
        script_.Pump(m);
        if (Fast()) {
            // Full speed: the events (a close, a quit chord) are looked at now and then.
            const auto wall = Clock::now();
            if (wall < next_fast_pump_) return;
            next_fast_pump_ = wall + kFastPumpSpacing;
        }
        SDL_Event e;
        while (SDL_PollEvent(&e)) {
            switch (e.type) {
                case SDL_QUIT:
                    Quit();
                case SDL_WINDOWEVENT:
                    if (e.window.event == SDL_WINDOWEVENT_CLOSE) Quit();
                    if (vsync_) UpdateRefreshPeriod();
                    redraw_ = true;
                    break;
                case SDL_RENDER_TARGETS_RESET:
                case SDL_RENDER_DEVICE_RESET:
                    redraw_ = true;
                    break;
                case SDL_KEYDOWN:
                    OnKey(e.key.keysym, e.key.repeat != 0);
                    break;
                case SDL_TEXTINPUT:
                    keys_.Text(e.text.text, key_words_);
                    break;
                default:
                    break;
            }
        }
        keys_.EndOfEvents(key_words_);
        if (Fast()) key_words_.clear();  // keys pressed before the start point reach no one
        // A key lands at the first pump at its point in time: a replay presses a key at the
        // first pump at or after the time logged for it, and more pumps can come at one time
        // (a key read that finds a key, then the next read) with the buffer read in between.
        const bool new_point = m.now != key_point_now_ || m.retraces != key_point_retrace_;
        key_point_now_ = m.now;
        key_point_retrace_ = m.retraces;
        if (new_point) {
            for (const uint16_t word : key_words_) LandKey(m, word);  // full: dropped (beep)
            keys_pressed_ += key_words_.size();
            key_words_.clear();
        }
        if (!note_.empty() && Clock::now() >= note_until_) {
            note_.clear();
            UpdateTitle();
        }
        if (redraw_ && HasSource()) Present();
    }

    void WaitForInput(Machine& m) override {
        // A scripted key that is due or pressed early (as in the headless backend) ends the
        // wait; before the start point a read that no scripted key answers gets the default
        // key. Otherwise no retrace comes while the program waits for a key: one frame passes
        // in real time, so the window stays fresh (cursor blink) and events keep coming.
        PumpEvents(m);
        const ScriptedKeys::Blocked blocked = script_.BlockedRead(m);
        if (blocked == ScriptedKeys::Blocked::kKeyReady) return;
        if (Fast() && blocked == ScriptedKeys::Blocked::kNone) {
            m.keyboard.typeahead.push_back(start_point_.NextDefaultKey());
            FeedTypeahead(m);
            return;
        }
        const uint64_t next = m.frame_base + kDotsPerFrame;
        SleepUntilDots(next, false);
        AdvanceTo(next);  // the first frame after the program last ran is drawn in full
        idle_ = true;
        idle_head_ = m.keyboard.head;
        PumpEvents(m);
    }

    AudioDevice* Audio() override { return audio_.get(); }

    std::optional<uint64_t> TakeRewind() override {
        return std::exchange(rewind_to_, std::nullopt);
    }

    void BeginRun(KeyScript keys, uint64_t start_retrace) override {
        const std::string target = scene_starts_.NameAt(start_retrace);
        script_ = ScriptedKeys(std::move(keys));
        start_point_ = StartPoint::AtRetrace(start_retrace);
        scenes_.clear();
        scene_starts_.Clear();
        key_words_.clear();  // keys pressed during the jump reach no one
        key_point_now_ = ~uint64_t{0};
        key_point_retrace_ = 0;
        idle_ = false;
        anchor_ = Clock::now();
        ApplySound();
        if (!target.empty()) Note("back to " + target);
        UpdateTitle();
    }

    void SceneChanged(std::string_view name, bool begins) override {
        start_point_.SceneChanged(name, begins);
        if (begins) {
            scenes_.emplace_back(name);
            scene_starts_.Begins(name, pc().retraces);
        } else if (!scenes_.empty() && scenes_.back() == name) {
            scenes_.pop_back();
        }
        UpdateTitle();
    }

    // The closing text screen (a sound failure's message, "Shut down complete...") stays up
    // until a key, the window's close or the quit key, or a few seconds, as the DOS prompt
    // would have shown it.
    int ProgramEnds(Machine& m, int code) override {
        if (start_point_.ReportIfUnreached()) return code;  // nothing was shown
        if (closed_ || m.vga.kind != VgaModeKind::Text) return code;
        // Only a key pressed now ends the wait: the script is over, and keys the show left
        // unread are gone.
        script_.Clear();
        m.keyboard.Clear();
        const uint64_t pressed = keys_pressed_;
        const auto until = Clock::now() + kEndScreenTime;
        try {
            while (Clock::now() < until && keys_pressed_ == pressed) {
                WaitForInput(m);
            }
        } catch (const ProgramExit& e) {
            if (e.code != 0) return e.code;  // interrupted
        }
        return code;
    }

  private:
    bool Fast() const { return !start_point_.Reached(); }

    // The start point: from here the machine's time follows the wall clock, and the sound plays
    // from where the music has got to.
    void StartShowing(const Machine& m) {
        const auto wall = Clock::now();
        anchor_ = wall - FromDots(m.now);
        ApplySound();
        redraw_ = true;
        if (pause_.Paused()) ShowNow(m);  // a rewind while paused stays paused on this frame
    }

    // At the start of a retrace wait the frame that wait ends is drawn already: it is shown now,
    // as the event pump that comes next holds the show (paused).
    void ShowNow(const Machine& m) {
        Picture pic;
        ComposePicture(m.vga, m.frames_shown, pic);
        KeepOverlayData(m);
        Upload(pic);
        redraw_ = true;
    }

    // The rewind chord: the run stops here and main starts the one that replays up to the
    // start of the scene (or of the one before, within a second of a start).
    [[noreturn]] void Rewind() {
        rewind_to_ = scene_starts_.Target(pc().retraces, kRewindGrace);
        throw ProgramExit{0};
    }

    [[noreturn]] void Quit() {
        closed_ = true;
        throw ProgramExit{0};
    }

    void UpdateTitle() {
        std::string title = kTitle;
        if (!scenes_.empty()) title += kTitleSeparator + scenes_.back();
        if (audio_ && audio_->Muted()) title += std::string(kTitleSeparator) + "muted";
        if (pause_.Paused()) title += std::string(kTitleSeparator) + "paused";
        if (!note_.empty()) title += kTitleSeparator + note_;
        if (title != title_) {
            title_ = title;
            SDL_SetWindowTitle(window_, title_.c_str());
        }
    }

    void Note(std::string text) {
        note_ = std::move(text);
        note_until_ = Clock::now() + kTitleNoteTime;
        UpdateTitle();
    }

    // Still blocked on the same key read since the last WaitForInput: no host call came and
    // no key was taken.
    bool Idle(const Machine& m) const { return idle_ && m.keyboard.head == idle_head_; }

    // Sleeps until the wall clock reaches machine time `t`; `retrace` counts a late arrival
    // as a late retrace wait in the statistics.
    void SleepUntilDots(uint64_t t, bool retrace) {
        if (Fast()) return;  // before the start point: full speed
        const uint64_t wall = ToDots(Clock::now());
        if (wall > t) {
            if (retrace) ++stats_.late_retraces;
            if (wall - t > kMaxLagDots) {
                // Fallen behind (a stall, a long load): let the clock catch up with the show
                // instead of racing through the missed frames.
                anchor_ += FromDots(wall - t);
                ++stats_.reanchors;
            }
            return;
        }
        std::this_thread::sleep_until(anchor_ + FromDots(t));
    }

    uint64_t ToDots(Clock::time_point t) const {
        const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(t - anchor_).count();
        if (ns <= 0) return 0;
        // dots = ns * 25175 / 10^6, split so that it cannot overflow.
        const auto n = static_cast<uint64_t>(ns);
        return n / 1'000'000u * kDotsPerMs + n % 1'000'000u * kDotsPerMs / 1'000'000u;
    }

    static Clock::duration FromDots(uint64_t dots) {
        const uint64_t ns =
            dots / kDotsPerMs * 1'000'000u + dots % kDotsPerMs * 1'000'000u / kDotsPerMs;
        return std::chrono::duration_cast<Clock::duration>(
            std::chrono::nanoseconds(static_cast<int64_t>(ns)));
    }

    void OnKey(const SDL_Keysym& k, bool repeat) {
        switch (ChordFor(k.sym, k.mod)) {
            case HostChord::None:
                keys_.KeyDown(KeyPress{k.scancode, k.sym, k.mod}, key_words_);
                return;
            case HostChord::Quit:
                Quit();
            case HostChord::Fullscreen:
                if (!repeat) SetFullscreen(!fullscreen_);
                return;
            case HostChord::Screenshot:
                if (!repeat) Screenshot();
                return;
            case HostChord::Mute:
                if (!repeat && audio_) {
                    audio_->SetMuted(!audio_->Muted());
                    UpdateTitle();
                }
                return;
            case HostChord::Overlay:
                if (!repeat) {
                    overlay_ = !overlay_;
                    redraw_ = true;
                }
                return;
            case HostChord::Pause:
                if (!repeat) Resumed(pause_.Toggle(Clock::now()));
                return;
            case HostChord::Step:  // held down, it steps on
                Resumed(pause_.Step(Clock::now()));
                return;
            case HostChord::Rewind:
                // Not while a jump is still on its way to its start point.
                if (!repeat && !Fast()) Rewind();
                return;
            case HostChord::NextScene:
                if (!repeat) {
                    // Space as the show's own key, after any key pressed before the chord.
                    keys_.EndOfEvents(key_words_);
                    key_words_.push_back(kSpaceWord);
                }
                return;
        }
    }

    // Paused, the sound device is paused (silence). Before the start point and during a step the
    // music is advanced with the machine's time but not heard (the device's virtual mode), so it
    // stays in step; running, it plays.
    void ApplySound() {
        if (!audio_) return;
        const bool stepping = pause_.Silent() && !pause_.Paused();
        audio_->SetVirtual(Fast() || stepping);
        audio_->SetPaused(pause_.Paused());
    }

    // After a pause or step chord: the clock anchor moves by the wall time the show stood
    // still, so that it goes on where it stopped; the sound follows the pause.
    void Resumed(Clock::duration stood_still) {
        anchor_ += stood_still;
        ApplySound();
        if (overlay_) redraw_ = true;  // it shows where the show stopped
        UpdateTitle();
    }

    // What the overlay shows of the frame just ended: the DAC, and the CRTC Offset of its rows.
    void KeepOverlayData(const Machine& m) {
        overlay_dac_ = m.vga.dac.rgb;
        if (m.vga.kind == VgaModeKind::Graphics) overlay_rows_ = GraphicsRowOffsets(m.vga);
    }

    bool InScene(std::string_view name) const {
        return std::find(scenes_.begin(), scenes_.end(), name) != scenes_.end();
    }

    // The overlay over the picture at the view's top left, at a whole-number scale of the
    // view's height.
    void DrawOverlayBox(const ViewRect& view) {
        const Machine& m = pc();
        OverlayInfo info;
        info.retrace = m.retraces;
        info.now = m.now;
        if (!scenes_.empty()) info.scene = scenes_.back();
        if (audio_) info.has_music = audio_->MusicPosition(info.order, info.row);
        info.dac = overlay_dac_;
        info.has_rows = InScene("LogoScene") && shown_.kind == Picture::Kind::Graphics;
        info.row_offsets = overlay_rows_;
        const int scale = OverlayScale(view.h);
        const OverlayLayout layout = LayoutOverlay(info, scale);
        if (!overlay_tex_ || overlay_w_ != layout.w || overlay_h_ != layout.h) {
            if (overlay_tex_) SDL_DestroyTexture(overlay_tex_);
            overlay_tex_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888,
                                             SDL_TEXTUREACCESS_STREAMING, layout.w, layout.h);
            if (!overlay_tex_) return;
            SDL_SetTextureBlendMode(overlay_tex_, SDL_BLENDMODE_BLEND);
            overlay_w_ = layout.w;
            overlay_h_ = layout.h;
        }
        overlay_px_.assign(size_t(layout.w) * size_t(layout.h), 0);
        DrawOverlay(info, scale, overlay_px_.data(), layout.w, layout.h, layout.w);
        SDL_UpdateTexture(overlay_tex_, nullptr, overlay_px_.data(), layout.w * 4);
        const SDL_Rect dst{view.x + layout.pad, view.y + layout.pad, layout.w, layout.h};
        SDL_RenderCopy(renderer_, overlay_tex_, nullptr, &dst);
    }

    // Desktop fullscreen where a window manager carries it out; on a bare X server (no
    // manager to ask) the window itself goes borderless over the whole display, and back.
    void SetFullscreen(bool on) {
        if (on == fullscreen_) return;
        if (on) {
            if (HasWindowManager(window_)) {
                SDL_SetWindowFullscreen(window_, SDL_WINDOW_FULLSCREEN_DESKTOP);
                own_fullscreen_ = false;
            } else {
                SDL_Rect bounds{};
                const int display = std::max(SDL_GetWindowDisplayIndex(window_), 0);
                if (SDL_GetDisplayBounds(display, &bounds) != 0) return;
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
    }

    void Screenshot() {
        if (!HasSource() || !have_shown_) {
            std::fprintf(stderr, "zembrola: no frame on screen to save\n");
            return;
        }
        const std::time_t t = std::time(nullptr);
        std::tm local{};
        localtime_r(&t, &local);
        std::error_code ec;
        const auto dir = std::filesystem::current_path(ec);
        const ScreenshotFiles files = SaveScreenshot(shown_, ec ? "." : dir, local);
        if (!files.raw.empty()) {
            std::fprintf(stderr, "zembrola: saved %s\n", files.raw.c_str());
            Note("saved " + files.raw.filename().string());
        } else {
            Note("screenshot failed");
        }
    }

    static int64_t Ns(Clock::time_point t) {
        return std::chrono::duration_cast<std::chrono::nanoseconds>(t.time_since_epoch()).count();
    }

    // The refresh period of the display the window is on.
    void UpdateRefreshPeriod() {
        SDL_DisplayMode mode{};
        int hz = kDefaultRefreshHz;
        if (SDL_GetWindowDisplayMode(window_, &mode) == 0 && mode.refresh_rate > 0) {
            hz = mode.refresh_rate;
        }
        refresh_ns_ = 1'000'000'000 / hz;
    }

    // Puts the picture into the texture; false when it equals what is there already.
    bool Upload(const Picture& pic) {
        if (pic.kind == Picture::Kind::Graphics) {
            if (shown_.kind == Picture::Kind::Graphics && have_shown_ && HasSource() &&
                shown_.pixels == pic.pixels && shown_.dac == pic.dac) {
                return false;
            }
            if (!EnsureTexture(Picture::Kind::Graphics, 320, 200)) return false;
            const std::array<uint8_t, 768> rgb = DacToRgb(pic.dac);
            uint32_t lut[256];
            for (int i = 0; i < 256; ++i) {
                lut[i] = 0xFF000000u | uint32_t(rgb[3 * i]) << 16 | uint32_t(rgb[3 * i + 1]) << 8 |
                         rgb[3 * i + 2];
            }
            argb_.resize(64000);
            for (size_t i = 0; i < 64000; ++i) argb_[i] = lut[pic.pixels[i]];
            if (!scale_here_) SDL_UpdateTexture(texture_, nullptr, argb_.data(), 320 * 4);
            view_fresh_ = false;
            shown_.kind = Picture::Kind::Graphics;
            shown_.pixels = pic.pixels;
            shown_.dac = pic.dac;
            have_shown_ = true;
            return true;
        }
        if (!HasWholeImage(pic)) return false;
        if (shown_.kind == Picture::Kind::Text && have_shown_ && HasSource() &&
            shown_.width == pic.width && shown_.height == pic.height && shown_.rgb == pic.rgb) {
            return false;
        }
        if (!EnsureTexture(Picture::Kind::Text, pic.width, pic.height)) return false;
        if (scale_here_) {
            argb_.resize(size_t(pic.width) * size_t(pic.height));
            for (size_t i = 0; i < argb_.size(); ++i) {
                const uint8_t* p = pic.rgb.data() + 3 * i;
                argb_[i] = 0xFF000000u | uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
            }
        } else {
            SDL_UpdateTexture(texture_, nullptr, pic.rgb.data(), pic.width * 3);
        }
        view_fresh_ = false;
        shown_.kind = Picture::Kind::Text;
        shown_.width = pic.width;
        shown_.height = pic.height;
        shown_.rgb = pic.rgb;
        have_shown_ = true;
        return true;
    }

    // The picture is kept in a texture, or in argb_ when it is scaled here.
    bool HasSource() const { return scale_here_ || texture_; }

    bool EnsureTexture(Picture::Kind kind, int w, int h) {
        if (HasSource() && tex_w_ == w && tex_h_ == h && tex_kind_ == kind) return true;
        if (scale_here_) {
            tex_w_ = w;
            tex_h_ = h;
            tex_kind_ = kind;
            have_shown_ = false;
            return true;
        }
        if (texture_) SDL_DestroyTexture(texture_);
        const Uint32 format =
            kind == Picture::Kind::Graphics ? SDL_PIXELFORMAT_ARGB8888 : SDL_PIXELFORMAT_RGB24;
        texture_ = SDL_CreateTexture(renderer_, format, SDL_TEXTUREACCESS_STREAMING, w, h);
        if (!texture_) {
            std::fprintf(stderr, "zembrola: texture: %s\n", SDL_GetError());
            return false;
        }
        SDL_SetTextureScaleMode(texture_, SDL_ScaleModeNearest);
        tex_w_ = w;
        tex_h_ = h;
        tex_kind_ = kind;
        have_shown_ = false;
        return true;
    }

    void Clear() {
        SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
        SDL_RenderClear(renderer_);
        SDL_RenderPresent(renderer_);
    }

    // The picture at a whole-number scale in each direction, at least the view's size (nearest
    // neighbour into a target texture), then linear-filtered down to the view: every source
    // pixel covers the same area, and only the pixels on its edges are blends.
    void Present() {
        int w = 0, h = 0;
        SDL_GetRendererOutputSize(renderer_, &w, &h);
        const ViewRect v = FitPicture(w, h);
        if (scale_here_) {
            PresentScaledHere(v, w, h);
            return;
        }
        const SDL_Rect dst{v.x, v.y, v.w, v.h};
        SDL_Texture* source = texture_;
        const int pw = tex_w_ * PrescaleFactor(v.w, tex_w_, max_texture_w_);
        const int ph = tex_h_ * PrescaleFactor(v.h, tex_h_, max_texture_h_);
        if ((pw != v.w || ph != v.h) && EnsurePrescaled(pw, ph) &&
            SDL_SetRenderTarget(renderer_, prescaled_) == 0) {
            SDL_RenderCopy(renderer_, texture_, nullptr, nullptr);
            SDL_SetRenderTarget(renderer_, nullptr);
            source = prescaled_;
        }
        SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
        SDL_RenderClear(renderer_);
        SDL_RenderCopy(renderer_, source, nullptr, &dst);
        if (overlay_) DrawOverlayBox(v);
        SDL_RenderPresent(renderer_);
        redraw_ = false;
        held_ = false;
    }

    // The software renderer: the same sharp-bilinear, scaled here straight to the view's size
    // (again only when the picture or the view changed), copied into the window's image with
    // the black bars beside it.
    void PresentScaledHere(const ViewRect& v, int w, int h) {
        const SDL_Rect dst{v.x, v.y, v.w, v.h};
        if (have_shown_ && EnsureViewTexture(v.w, v.h)) {
            if (!view_fresh_) {
                if (taps_for_[0] != tex_w_ || taps_for_[1] != tex_h_ || xs_.size() != size_t(v.w) ||
                    ys_.size() != size_t(v.h)) {
                    xs_ = SharpTaps(v.w, tex_w_);
                    ys_ = SharpTaps(v.h, tex_h_);
                    taps_for_[0] = tex_w_;
                    taps_for_[1] = tex_h_;
                }
                void* px = nullptr;
                int pitch = 0;
                if (SDL_LockTexture(view_tex_, nullptr, &px, &pitch) == 0) {
                    SharpScale(argb_.data(), tex_w_, xs_, ys_, static_cast<uint32_t*>(px),
                               pitch / 4);
                    SDL_UnlockTexture(view_tex_);
                    view_fresh_ = true;
                }
            }
        }
        SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
        if (view_fresh_) {
            const SDL_Rect bars[4] = {{0, 0, w, v.y},
                                      {0, v.y + v.h, w, h - v.y - v.h},
                                      {0, v.y, v.x, v.h},
                                      {v.x + v.w, v.y, w - v.x - v.w, v.h}};
            for (const SDL_Rect& r : bars) {
                if (r.w > 0 && r.h > 0) SDL_RenderFillRect(renderer_, &r);
            }
            SDL_RenderCopy(renderer_, view_tex_, nullptr, &dst);
        } else {
            SDL_RenderClear(renderer_);
        }
        if (overlay_) DrawOverlayBox(v);
        SDL_RenderPresent(renderer_);
        redraw_ = false;
        held_ = false;
    }

    bool EnsureViewTexture(int w, int h) {
        if (w <= 0 || h <= 0) return false;
        if (view_tex_ && view_w_ == w && view_h_ == h) return true;
        if (view_tex_) SDL_DestroyTexture(view_tex_);
        view_fresh_ = false;
        view_tex_ =
            SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_STREAMING, w, h);
        if (!view_tex_) return false;
        SDL_SetTextureBlendMode(view_tex_, SDL_BLENDMODE_NONE);
        view_w_ = w;
        view_h_ = h;
        return true;
    }

    bool EnsurePrescaled(int w, int h) {
        if (!can_prescale_) return false;
        if (prescaled_ && pre_w_ == w && pre_h_ == h) return true;
        if (prescaled_) SDL_DestroyTexture(prescaled_);
        prescaled_ =
            SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET, w, h);
        if (!prescaled_) {
            can_prescale_ = false;  // shown by nearest neighbour from now on
            return false;
        }
        SDL_SetTextureScaleMode(prescaled_, SDL_ScaleModeLinear);
        pre_w_ = w;
        pre_h_ = h;
        return true;
    }

    SDL_Window* window_ = nullptr;
    SDL_Renderer* renderer_ = nullptr;
    SDL_Texture* texture_ = nullptr;
    int tex_w_ = 0, tex_h_ = 0;
    SDL_Texture* prescaled_ = nullptr;  // the whole-number prescale (a render target)
    int pre_w_ = 0, pre_h_ = 0;
    int max_texture_w_ = 0, max_texture_h_ = 0;  // 0: no limit known
    bool can_prescale_ = false;
    // SDL's software renderer: the picture (argb_, tex_w_ by tex_h_) is scaled here into
    // view_tex_, the view's size.
    bool scale_here_ = false;
    SDL_Texture* view_tex_ = nullptr;
    int view_w_ = 0, view_h_ = 0;
    bool view_fresh_ = false;  // view_tex_ holds the picture as it is now
    std::vector<SharpTap> xs_, ys_;
    int taps_for_[2] = {0, 0};   // the picture size xs_ and ys_ are for
    std::string renderer_note_;  // which renderer draws (the --stats report)
    bool fullscreen_ = false;
    bool own_fullscreen_ = false;  // borderless over the display (no window manager)
    SDL_Rect windowed_{};          // where the window was before that
    bool closed_ = false;  // the user closed the window, pressed the quit key or interrupted
    std::vector<std::string> scenes_;  // the scenes the show is in, innermost last
    SceneStarts scene_starts_;         // where each scene of the run began, for the rewind
    std::optional<uint64_t> rewind_to_;
    std::string title_ = kTitle;
    std::string note_;  // a passing note in the title
    Clock::time_point note_until_;
    std::vector<FrameSink*> sinks_;
    std::function<void()> check_outputs_;
    Picture::Kind tex_kind_ = Picture::Kind::Text;
    Picture shown_;  // what the texture holds (the screenshot's source)
    bool have_shown_ = false;
    std::vector<uint32_t> argb_;
    bool redraw_ = true;
    bool held_ = false;  // the texture holds a frame not presented yet (vsync)
    bool vsync_ = false;
    int64_t last_blank_ns_ = 0;  // when the last vsync present returned (a vertical blank)
    int64_t refresh_ns_ = 1'000'000'000 / kDefaultRefreshHz;
    bool print_stats_ = false;
    KeyPairing keys_;
    std::vector<uint16_t> key_words_;  // the words of the key presses of one event pump
    uint64_t keys_pressed_ = 0;        // key presses passed to the machine
    Clock::time_point start_;
    double start_cpu_s_ = 0.0;
    std::unique_ptr<SdlAudioDevice> audio_;
    Clock::time_point anchor_;
    ScriptedKeys script_;
    // The machine time and retrace of the last event pump (see PumpEvents).
    uint64_t key_point_now_ = ~uint64_t{0};
    uint64_t key_point_retrace_ = 0;
    mutable PacingStats stats_;
    StartPoint start_point_;
    Clock::time_point next_fast_pump_;  // the next look at the window's events while fast
    // Blocked on a key with the screen drawn since the program last ran (see WantsEveryFrame).
    bool idle_ = false;
    uint16_t idle_head_ = 0;
    ShowPause pause_;
    std::function<void()> while_paused_;
    bool overlay_ = false;
    SDL_Texture* overlay_tex_ = nullptr;
    int overlay_w_ = 0, overlay_h_ = 0;
    std::vector<uint32_t> overlay_px_;
    std::array<uint8_t, 768> overlay_dac_{};
    std::array<uint8_t, 200> overlay_rows_{};
};

}  // namespace

std::string SdlVersion() {
    SDL_version v;
    SDL_GetVersion(&v);
    return std::to_string(v.major) + "." + std::to_string(v.minor) + "." + std::to_string(v.patch);
}

std::unique_ptr<WindowHost> MakeSdlHost(const SdlHostOptions& options) {
    auto host = std::make_unique<SdlHost>();
    if (!host->Init(options)) return nullptr;
    return host;
}

}  // namespace zb
