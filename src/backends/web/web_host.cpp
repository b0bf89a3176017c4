#include "backends/web/web_host.h"

#include <emscripten.h>

#include <array>
#include <chrono>
#include <cstring>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

#include "backends/headless/headless_audio.h"
#include "backends/web/web_audio.h"
#include "backends/web/web_keys.h"
#include "platform/machine.h"
#include "platform/program_exit.h"
#include "platform/raster.h"
#include "platform/timing.h"
#include "platform/vga.h"
#include "session/scripted_keys.h"
#include "session/show_pause.h"

namespace zb {

namespace {

// How far the wall clock may run ahead of the machine's time before the clock is re-anchored.
constexpr uint64_t kMaxLagDots = 3 * kDotsPerFrame;
// The longest the show may keep the browser waiting (a show that has fallen behind, a virtual
// run); the page's timers, input and drawing run in the turns.
constexpr double kMaxTurnMs = 50.0;
// A virtual run shows every this many retraces' frame on the page.
constexpr uint64_t kVirtualShowEvery = 16;
// While paused the show gives the browser turns of this length, looking at the page's keys
// between them.
constexpr double kPausedWaitMs = 50.0;
// The live page's title, as the window's: "zembrola - LogoScene - paused".
constexpr const char* kTitle = "zembrola";
constexpr const char* kTitleSeparator = " - ";

// The page's title (web/zembrola-page.js).
EM_JS(void, zb_js_title, (const char* text), { Module.zbPage.title(UTF8ToString(text)); });

// The newest finished frame, as RGBA for the page's canvas: what zb_web_frame reports.
struct ShownFrame {
    std::vector<uint8_t> rgba;
    int32_t info[3] = {0, 0, 0};  // width, height, address of rgba
    uint32_t serial = 0;          // counts the frames put here
};
ShownFrame gFrame;

// Key presses from the page that the show has not taken yet, and the chords the host has not.
std::deque<uint16_t> gKeyWords;
struct PageChord {
    WebChord chord;
    bool repeat;
};
std::deque<PageChord> gChords;
// The WaitRetrace call that began last (zb_web_retraces).
uint32_t gRetrace = 0;
// The page writes KeyboardEvent.code and .key (UTF-8, NUL-terminated) here before zb_web_key.
char gKeyCode[64];
char gKeyText[64];

DroppedFolder gDropped;

void PutFrame(const Picture& pic) {
    if (pic.kind == Picture::Kind::Graphics) {
        const std::array<uint8_t, 768> rgb = DacToRgb(pic.dac);
        gFrame.rgba.resize(64000 * 4);
        uint8_t* out = gFrame.rgba.data();
        for (size_t i = 0; i < 64000; ++i, out += 4) {
            const uint8_t* c = &rgb[3 * size_t(pic.pixels[i])];
            out[0] = c[0], out[1] = c[1], out[2] = c[2], out[3] = 255;
        }
        gFrame.info[0] = 320, gFrame.info[1] = 200;
    } else {
        if (!HasWholeImage(pic)) return;
        const size_t n = size_t(pic.width) * size_t(pic.height);
        gFrame.rgba.resize(n * 4);
        const uint8_t* in = pic.rgb.data();
        uint8_t* out = gFrame.rgba.data();
        for (size_t i = 0; i < n; ++i, in += 3, out += 4) {
            out[0] = in[0], out[1] = in[1], out[2] = in[2], out[3] = 255;
        }
        gFrame.info[0] = pic.width, gFrame.info[1] = pic.height;
    }
    gFrame.info[2] = static_cast<int32_t>(reinterpret_cast<uintptr_t>(gFrame.rgba.data()));
    ++gFrame.serial;
}

class WebHost final : public Host {
  public:
    explicit WebHost(WebHostOptions o) : opt_(std::move(o)), script_(std::move(opt_.keys)) {
        if (opt_.virtual_time) {
            audio_ = MakeHeadlessAudioDevice();
        } else {
            auto web = std::make_unique<WebAudioDevice>(BrowserAudioPage());
            web_audio_ = web.get();
            audio_ = std::move(web);
        }
        anchor_ms_ = emscripten_get_now();
        last_turn_ms_ = anchor_ms_;
        gKeyWords.clear();
        gChords.clear();
        gRetrace = 0;
        ApplySound();
        UpdateTitle();
    }

    // Machine time is virtual in both modes; live, a poll waits for the wall clock to reach
    // it (so a program that polls in a loop gives the browser its turn instead of spinning).
    uint64_t PollTime(uint64_t) override {
        const uint64_t t = VirtualPollTime(pc());
        WaitFor(t);
        return t;
    }

    void SleepUntil(uint64_t t) override { WaitFor(t); }

    bool WantsPicture(uint64_t retrace) const override {
        // Virtual time composes only what the trace hashes, and now and then a frame for the
        // page to show how far the run is; before the start point nothing.
        if (Fast()) return false;
        return !opt_.virtual_time || pc().trace.frames || retrace % kVirtualShowEvery == 0;
    }

    bool ShowsFrames() const override { return !Fast(); }

    bool WantsEveryFrame() const override { return !opt_.virtual_time && !Fast(); }

    void FrameShown(const Picture& pic, uint64_t retrace) override {
        if (retrace != 0) TraceFrame(pic);
        if (!opt_.virtual_time || retrace % kVirtualShowEvery == 0) PutFrame(pic);
    }

    // Paused, the pump does not return until the show goes on: the machine stands still while
    // the page has its turns (drawing, keys, a dropped folder).
    void PumpEvents(Machine& m) override {
        PumpOnce(m);
        while (pause_.Paused() && !Fast()) {
            Sleep(kPausedWaitMs);
            PumpOnce(m);
        }
    }

    void RetraceBegins(Machine& m, uint64_t retrace) override {
        script_.Pump(m);
        gRetrace = static_cast<uint32_t>(retrace);
        if (opt_.start.RetraceBegins(retrace)) StartShowing(m);
        if (pause_.RetraceBegins(Clock::now())) {
            ShowNow(m);  // a step ends here
            ApplySound();
            UpdateTitle();
        }
    }

    void SceneChanged(std::string_view name, bool begins) override {
        opt_.start.SceneChanged(name, begins);
        if (begins) {
            scenes_.emplace_back(name);
        } else if (!scenes_.empty() && scenes_.back() == name) {
            scenes_.pop_back();
        }
        UpdateTitle();
    }

    int ProgramEnds(Machine&, int code) override {
        opt_.start.ReportIfUnreached();
        return code;
    }

    // As in the headless backend and the window: time passes frame by frame until the next
    // scripted key is due (one of a later retrace is pressed at once); with none left, before
    // the start point the default key is pressed, after it virtual time ends the run and live
    // the page's keys are waited for.
    void WaitForInput(Machine& m) override {
        PumpEvents(m);
        const ScriptedKeys::Blocked next = script_.BlockedRead(m);
        if (next == ScriptedKeys::Blocked::kKeyReady) return;
        if (next == ScriptedKeys::Blocked::kNone && Fast()) {
            m.keyboard.typeahead.push_back(opt_.start.NextDefaultKey());
            FeedTypeahead(m);
            return;
        }
        if (next == ScriptedKeys::Blocked::kNone && opt_.virtual_time) NoMoreInput();
        // No retrace comes while the program waits for a key: one frame passes (live in real
        // time, so the cursor blinks and the page's key presses arrive).
        const uint64_t frame_end = m.frame_base + kDotsPerFrame;
        WaitFor(frame_end);
        AdvanceTo(frame_end);
        PumpEvents(m);
    }

    AudioDevice* Audio() override { return audio_.get(); }

  private:
    using Clock = ShowPause::Clock;

    bool Fast() const { return !opt_.start.Reached(); }
    bool Live() const { return !opt_.virtual_time && !Fast(); }

    void PumpOnce(Machine& m) {
        ThrowIfInterrupted();
        script_.Pump(m);
        if (opt_.virtual_time) return;
        if (gDropped.Waiting()) throw ProgramExit{0};
        TakeChords();
        if (Fast()) gKeyWords.clear();  // keys pressed before the start point reach no one
        // As in the window: the page's keys land only at the first pump at a point in time.
        const bool new_point = m.now != key_point_now_ || m.retraces != key_point_retrace_;
        key_point_now_ = m.now;
        key_point_retrace_ = m.retraces;
        while (new_point && !gKeyWords.empty()) {
            LandKey(m, gKeyWords.front());
            gKeyWords.pop_front();
        }
    }

    void TakeChords() {
        while (!gChords.empty()) {
            const PageChord c = gChords.front();
            gChords.pop_front();
            if (c.chord == WebChord::Pause && !c.repeat) {
                Resumed(pause_.Toggle(Clock::now()));
            } else if (c.chord == WebChord::Step) {  // held down, it steps on
                Resumed(pause_.Step(Clock::now()));
            }
        }
    }

    // The start point: live, from here the machine's time follows the wall clock and the sound
    // plays from where the music has got to.
    void StartShowing(const Machine& m) {
        if (opt_.virtual_time) return;
        anchor_ms_ = emscripten_get_now() - static_cast<double>(m.now) / kDotsPerMs;
        ApplySound();
        if (pause_.Paused()) ShowNow(m);  // paused on the way: the start frame stays up
    }

    // At the start of a retrace wait the frame that wait ends is drawn already: it goes to the
    // page now, as the event pump that comes next holds the show (paused).
    void ShowNow(const Machine& m) {
        Picture pic;
        ComposePicture(m.vga, m.frames_shown, pic);
        PutFrame(pic);
    }

    // After a pause or step chord: the clock anchor moves by the wall time the show stood
    // still, so that it goes on where it stopped; the sound follows the pause.
    void Resumed(Clock::duration stood_still) {
        anchor_ms_ += std::chrono::duration<double, std::milli>(stood_still).count();
        ApplySound();
        UpdateTitle();
    }

    // Paused, the page gets silence. Before the start point and during a step the music is
    // advanced with the machine's time but not heard, so it stays in step; running, it plays.
    void ApplySound() {
        if (!web_audio_) return;
        const bool stepping = pause_.Silent() && !pause_.Paused();
        web_audio_->SetVirtual(Fast() || stepping);
        web_audio_->SetPaused(pause_.Paused());
    }

    // Live, the page's title as the window's: the scene playing, and "paused".
    void UpdateTitle() {
        if (opt_.virtual_time) return;  // a virtual run's title is its exit code
        std::string title = kTitle;
        if (!scenes_.empty()) title += kTitleSeparator + scenes_.back();
        if (pause_.Paused()) title += std::string(kTitleSeparator) + "paused";
        if (title == title_) return;
        title_ = title;
        zb_js_title(title_.c_str());
    }

    void WaitFor(uint64_t t) {
        if (Live()) {
            SleepUntilDots(t);
        } else {
            TakeTurnIfDue();
        }
    }

    // Gives the browser its turn for about `ms` (whole milliseconds, rounded down: a timer
    // fires late rather than early, and the next wait makes up for an early return).
    void Sleep(double ms) {
        emscripten_sleep(static_cast<unsigned>(ms > 0 ? ms : 0));
        last_turn_ms_ = emscripten_get_now();
    }

    void TakeTurnIfDue() {
        if (emscripten_get_now() - last_turn_ms_ >= kMaxTurnMs) Sleep(0);
    }

    void SleepUntilDots(uint64_t t) {
        const double wall = emscripten_get_now();
        const uint64_t now = ToDots(wall);
        if (now >= t) {
            if (now - t > kMaxLagDots) {
                // Fallen behind (a stall, a hidden tab): the clock catches up with the show
                // instead of racing through the missed frames.
                anchor_ms_ += static_cast<double>(now - t) / kDotsPerMs;
            }
            TakeTurnIfDue();
            return;
        }
        Sleep(static_cast<double>(t - now) / kDotsPerMs);
    }

    uint64_t ToDots(double wall_ms) const {
        const double ms = wall_ms - anchor_ms_;
        return ms <= 0 ? 0 : static_cast<uint64_t>(ms * kDotsPerMs);
    }

    WebHostOptions opt_;
    ScriptedKeys script_;
    std::unique_ptr<AudioDevice> audio_;
    WebAudioDevice* web_audio_ = nullptr;  // live: audio_
    ShowPause pause_;
    std::vector<std::string> scenes_;  // the scenes begun and not ended, innermost last
    std::string title_;
    double anchor_ms_ = 0;
    double last_turn_ms_ = 0;
    uint64_t key_point_now_ = ~uint64_t{0};  // the machine time and retrace of the last pump
    uint64_t key_point_retrace_ = 0;
};

}  // namespace

std::unique_ptr<Host> MakeWebHost(WebHostOptions options) {
    return std::make_unique<WebHost>(std::move(options));
}

bool DroppedFolderWaiting() {
    return gDropped.Waiting();
}

std::optional<DataFiles> TakeDroppedFolder() {
    return gDropped.Take();
}

}  // namespace zb

// The page's side of the host (web/zembrola-page.js).
extern "C" {

// The newest finished frame: {width, height, address of width x height RGBA}; width 0 before
// the first.
EMSCRIPTEN_KEEPALIVE const int32_t* zb_web_frame() {
    return zb::gFrame.info;
}

// Counts the frames put there, so the page draws only a new one.
EMSCRIPTEN_KEEPALIVE uint32_t zb_web_frame_serial() {
    return zb::gFrame.serial;
}

// The number of the WaitRetrace call that began last (it stands still while paused).
EMSCRIPTEN_KEEPALIVE uint32_t zb_web_retraces() {
    return zb::gRetrace;
}

// Where the page writes KeyboardEvent.code and .key before calling zb_web_key.
EMSCRIPTEN_KEEPALIVE char* zb_web_key_code_buffer() {
    return zb::gKeyCode;
}
EMSCRIPTEN_KEEPALIVE char* zb_web_key_text_buffer() {
    return zb::gKeyText;
}

// A key-down with the code and key in the buffers and dommod bits `mods`; 1 when it stores a
// word for the show or a chord for the host.
EMSCRIPTEN_KEEPALIVE int zb_web_key(int mods) {
    zb::gKeyCode[sizeof zb::gKeyCode - 1] = 0;
    zb::gKeyText[sizeof zb::gKeyText - 1] = 0;
    const auto bits = static_cast<uint16_t>(mods);
    if (const zb::WebChord chord = zb::DomChord(zb::gKeyCode, bits); chord != zb::WebChord::None) {
        if (zb::gChords.size() < 64)
            zb::gChords.push_back({chord, (bits & zb::dommod::kRepeat) != 0});
        return 1;
    }
    const auto word = zb::DomKeyWord(zb::gKeyCode, zb::gKeyText, bits);
    if (!word) return 0;
    // The BIOS buffer holds 15 words; far more waiting than that is a held key nobody reads.
    if (zb::gKeyWords.size() < 64) zb::gKeyWords.push_back(*word);
    return 1;
}

// A dropped folder, file by file (`name` its path in the folder, UTF-8): begin, one call a
// file (1 when kept), end.
EMSCRIPTEN_KEEPALIVE void zb_web_data_begin() {
    zb::gDropped.Begin();
}
EMSCRIPTEN_KEEPALIVE int zb_web_data_file(const char* name, const uint8_t* data, int size) {
    if (!name || size < 0) return 0;
    return zb::gDropped.Add(name, data, static_cast<size_t>(size)) ? 1 : 0;
}
EMSCRIPTEN_KEEPALIVE void zb_web_data_end() {
    zb::gDropped.Finish();
}

}  // extern "C"
