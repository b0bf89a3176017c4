#include "backends/web/web_host.h"

#include <emscripten.h>

#include <array>
#include <cstring>
#include <deque>
#include <string_view>
#include <vector>

#include "backends/common/scripted_keys.h"
#include "backends/headless/headless_audio.h"
#include "backends/web/web_audio.h"
#include "backends/web/web_keys.h"
#include "platform/machine.h"
#include "platform/program_exit.h"
#include "platform/timing.h"

namespace zb {

namespace {

// How far the wall clock may run ahead of the machine's time before the clock is re-anchored.
constexpr uint64_t kMaxLagDots = 3 * kDotsPerFrame;
// The longest the show may keep the browser waiting (a show that has fallen behind, a virtual
// run); the page's timers, input and drawing run in the turns.
constexpr double kMaxTurnMs = 50.0;
// A virtual run shows every this many retraces' frame on the page.
constexpr uint64_t kVirtualShowEvery = 16;

// The newest finished frame, as RGBA for the page's canvas: what zb_web_frame reports.
struct ShownFrame {
    std::vector<uint8_t> rgba;
    int32_t info[3] = {0, 0, 0};  // width, height, address of rgba
    uint32_t serial = 0;          // counts the frames put here
};
ShownFrame gFrame;

// Key presses from the page that the show has not taken yet.
std::deque<uint16_t> gKeyWords;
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
            audio_ = MakeHeadlessAudioDevice("");
        } else {
            audio_ = std::make_unique<WebAudioDevice>(BrowserAudioPage());
        }
        anchor_ms_ = emscripten_get_now();
        last_turn_ms_ = anchor_ms_;
        gKeyWords.clear();
    }

    // Machine time is virtual in both modes; live, a poll waits for the wall clock to reach
    // it (so a program that polls in a loop gives the browser its turn instead of spinning).
    uint64_t PollTime(uint64_t) override {
        const uint64_t t = VirtualPollTime(pc());
        if (opt_.virtual_time) {
            TakeTurnIfDue();
        } else {
            SleepUntilDots(t);
        }
        return t;
    }

    void SleepUntil(uint64_t t) override {
        if (opt_.virtual_time) {
            TakeTurnIfDue();
            return;
        }
        SleepUntilDots(t);
    }

    bool WantsPicture(uint64_t retrace) const override {
        // Virtual time composes only what the trace hashes, and now and then a frame for the
        // page to show how far the run is.
        return !opt_.virtual_time || pc().trace.frames || retrace % kVirtualShowEvery == 0;
    }

    bool WantsEveryFrame() const override { return !opt_.virtual_time; }

    void FrameShown(const Picture& pic, uint64_t retrace) override {
        if (retrace != 0) TraceFrame(pic);
        if (!opt_.virtual_time || retrace % kVirtualShowEvery == 0) PutFrame(pic);
    }

    void PumpEvents(Machine& m) override {
        ThrowIfInterrupted();
        script_.Pump(m);
        if (opt_.virtual_time) return;
        if (gDropped.Waiting()) throw ProgramExit{0};
        // As in the window: the page's keys land only at the first pump at a point in time.
        const bool new_point = m.now != key_point_now_ || m.retraces != key_point_retrace_;
        key_point_now_ = m.now;
        key_point_retrace_ = m.retraces;
        while (new_point && !gKeyWords.empty()) {
            LandKey(m, gKeyWords.front());
            gKeyWords.pop_front();
        }
    }

    void RetraceBegins(Machine& m, uint64_t) override { script_.Pump(m); }

    // As in the headless backend and the window: time passes frame by frame until the next
    // scripted key is due (one of a later retrace is pressed at once); virtual time ends the
    // run with none left, live the page's keys are waited for.
    void WaitForInput(Machine& m) override {
        PumpEvents(m);
        const ScriptedKeys::Blocked next = script_.BlockedRead(m);
        if (next == ScriptedKeys::Blocked::kKeyReady) return;
        if (next == ScriptedKeys::Blocked::kNone && opt_.virtual_time) NoMoreInput();
        // No retrace comes while the program waits for a key: one frame passes (live in real
        // time, so the cursor blinks and the page's key presses arrive).
        const uint64_t frame_end = m.frame_base + kDotsPerFrame;
        if (opt_.virtual_time) {
            TakeTurnIfDue();
        } else {
            SleepUntilDots(frame_end);
        }
        AdvanceTo(frame_end);
        PumpEvents(m);
    }

    AudioDevice* Audio() override { return audio_.get(); }

  private:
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

// Where the page writes KeyboardEvent.code and .key before calling zb_web_key.
EMSCRIPTEN_KEEPALIVE char* zb_web_key_code_buffer() {
    return zb::gKeyCode;
}
EMSCRIPTEN_KEEPALIVE char* zb_web_key_text_buffer() {
    return zb::gKeyText;
}

// A key-down with the code and key in the buffers and dommod bits `mods`; 1 when it stores a
// word for the show.
EMSCRIPTEN_KEEPALIVE int zb_web_key(int mods) {
    zb::gKeyCode[sizeof zb::gKeyCode - 1] = 0;
    zb::gKeyText[sizeof zb::gKeyText - 1] = 0;
    const auto word = zb::DomKeyWord(zb::gKeyCode, zb::gKeyText, static_cast<uint16_t>(mods));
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
