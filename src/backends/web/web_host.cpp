#include "backends/web/web_host.h"

#include <emscripten.h>

#include <array>
#include <chrono>
#include <cstring>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

#include "backends/common/headless_audio.h"
#include "backends/web/web_audio.h"
#include "backends/web/web_keys.h"
#include "platform/vga.h"
#include "session/scripted_keys.h"
#include "session/show_pause.h"

namespace zb {

namespace {

// The longest the show may keep the browser waiting (a show that has fallen behind, a virtual
// run); the page's timers, input and drawing run in the turns.
constexpr double kMaxTurnMs = 50.0;
// A virtual run shows a frame on the page (every this many retraces, at most once in so many
// milliseconds: the page draws only in its turns, and making the RGBA of every one would cost
// the run a tenth of its time).
constexpr uint64_t kVirtualShowEvery = 16;
constexpr double kVirtualShowMs = 15.0;

// The page's title (web/zembrola-page.js).
EM_JS(void, zb_js_title, (const char* text), { Module.zbPage.title(UTF8ToString(text)); });

// The newest finished frame, as RGBA for the page's canvas: what zb_web_frame reports.
struct ShownFrame {
    std::vector<uint8_t> rgba;
    int32_t info[3] = {0, 0, 0};  // width, height, address of rgba
    uint32_t serial = 0;          // counts the frames put here
};
ShownFrame gFrame;

// Key presses from the page that the show has not taken yet, and the commands the session has
// not.
std::deque<uint16_t> gKeyWords;
struct PageCommand {
    Command command;
    bool repeat;
};
std::deque<PageCommand> gCommands;
// The WaitRetrace call that began last (zb_web_retraces).
uint32_t gRetrace = 0;
// The page writes KeyboardEvent.code and .key (UTF-8, NUL-terminated) here before zb_web_key.
char gKeyCode[64];
char gKeyText[64];

DroppedFolder gDropped;

void PutFrame(const Picture& pic) {
    if (pic.kind == Picture::Kind::Graphics) {
        const std::array<uint8_t, 768> rgb = DacToRgb(pic.dac);
        // Each colour's four bytes as one word (WebAssembly is little-endian).
        std::array<uint32_t, 256> rgba;
        for (size_t c = 0; c < 256; ++c) {
            rgba[c] = uint32_t{rgb[3 * c]} | uint32_t{rgb[3 * c + 1]} << 8 |
                      uint32_t{rgb[3 * c + 2]} << 16 | uint32_t{255} << 24;
        }
        gFrame.rgba.resize(64000 * 4);
        uint8_t* out = gFrame.rgba.data();
        for (size_t i = 0; i < 64000; ++i) std::memcpy(out + 4 * i, &rgba[pic.pixels[i]], 4);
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

class WebHost final : public Frontend {
  public:
    explicit WebHost(bool virtual_time) : virtual_(virtual_time) {
        if (virtual_) {
            audio_ = MakeHeadlessAudioDevice();
        } else {
            auto web = std::make_unique<WebAudioDevice>(BrowserAudioPage());
            web_audio_ = web.get();
            audio_ = std::move(web);
        }
        last_turn_ms_ = emscripten_get_now();
        gKeyWords.clear();
        gCommands.clear();
        gRetrace = 0;
    }

    // Virtual, the session never asks for the clock; live, it paces the show to it.
    bool RealTime() const override { return !virtual_; }
    int64_t NowNs() override { return static_cast<int64_t>(emscripten_get_now() * 1e6); }
    void SleepUntilNs(int64_t ns) override { Sleep(static_cast<double>(ns - NowNs()) / 1e6); }
    void Unpaced() override {
        if (emscripten_get_now() - last_turn_ms_ >= kMaxTurnMs) Sleep(0);
    }
    void WaitForEvents(int ms) override { Sleep(ms); }

    void Poll(FrontInput& input) override {
        if (gDropped.Waiting()) {
            input.closed = true;
            return;
        }
        for (const PageCommand& c : gCommands) input.commands.push_back({c.command, c.repeat});
        gCommands.clear();
        input.keys.insert(input.keys.end(), gKeyWords.begin(), gKeyWords.end());
        gKeyWords.clear();
    }

    // Virtual time shows now and then a frame for the page to show how far the run is.
    bool WantsRetraceFrame(uint64_t retrace) const override {
        gRetrace = static_cast<uint32_t>(retrace);
        return !virtual_ || (retrace % kVirtualShowEvery == 0 &&
                             emscripten_get_now() - last_shown_ms_ >= kVirtualShowMs);
    }
    bool ShowsEveryFrame() const override { return !virtual_; }
    void Present(const Picture& pic, const FrameFacts& facts) override {
        gRetrace = static_cast<uint32_t>(facts.retraces);
        PutFrame(pic);
        last_shown_ms_ = emscripten_get_now();
    }

    // Live, the page's title as the window's: the scene playing, "muted", "paused", a note.
    void ShowState(const ShowStatus& s) override {
        if (virtual_) return;  // a virtual run's title is its exit code
        const std::string title = StatusTitle(s);
        if (title == title_) return;
        title_ = title;
        zb_js_title(title_.c_str());
    }
    std::string FilesFolder() const override { return ""; }

    AudioDevice* Audio() override { return audio_.get(); }
    void SetSound(bool heard, bool paused, bool muted, double volume) override {
        if (!web_audio_) return;
        web_audio_->SetVirtual(!heard);
        web_audio_->SetPaused(paused);
        web_audio_->SetGain(muted ? 0.0 : volume);
    }

  private:
    // Gives the browser its turn for about `ms` (whole milliseconds, rounded down: a timer
    // fires late rather than early, and the next wait makes up for an early return).
    void Sleep(double ms) {
        emscripten_sleep(static_cast<unsigned>(ms > 0 ? ms : 0));
        last_turn_ms_ = emscripten_get_now();
    }

    bool virtual_;
    std::unique_ptr<AudioDevice> audio_;
    WebAudioDevice* web_audio_ = nullptr;  // live: audio_
    std::string title_;
    double last_turn_ms_ = 0;
    double last_shown_ms_ = -kVirtualShowMs;  // the first frame is shown
};

}  // namespace

std::unique_ptr<Frontend> MakeWebHost(bool virtual_time) {
    return std::make_unique<WebHost>(virtual_time);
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
    if (const auto command = zb::DomCommand(zb::gKeyCode, bits)) {
        if (zb::gCommands.size() < 64)
            zb::gCommands.push_back({*command, (bits & zb::dommod::kRepeat) != 0});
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
