// The page's program: the arguments the page builds from its URL parameters (as the command
// line's --headless, --keys, --seed, --clock, --start-at, --trace-frames), the built-in pack, and
// the run on a fresh emulated PC. With --headless the trace (and frame hashes) goes to the page,
// which also shows the exit code in its title when the show has ended. A live page runs the show
// again on a data folder dropped onto it.
#include <emscripten.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "session/start_point.h"
#include "backends/web/web_host.h"
#include "bridge/openmpt_bridge.h"
#include "driver/program.h"
#include "session/cmdline.h"
#include "platform/cp866.h"
#include "platform/datadir.h"
#include "session/keyscript.h"
#include "platform/machine.h"
#include "platform/trace.h"
#include "runtime/state_reset.h"

namespace {

// The page's side (web/zembrola-page.js).
EM_JS(void, zb_js_finished, (int code, const char* trace, const char* screen),
      { Module.zbPage.finished(code, UTF8ToString(trace), UTF8ToString(screen)); });

constexpr const char* kTracePath = "/trace.log";

std::string TextScreen(const zb::Machine& m) {
    std::string out;
    for (int r = 0; r < m.vga.text_rows; ++r) {
        std::string row;
        for (int c = 0; c < 80; ++c) row += static_cast<char>(m.vga.text[2 * (r * 80 + c)]);
        std::string text = zb::Cp866ToUtf8(row);
        while (!text.empty() && text.back() == ' ') text.pop_back();
        if (!text.empty()) out += text + "\n";
    }
    return out;
}

std::string ReadAll(const char* path) {
    std::string text;
    if (std::FILE* f = std::fopen(path, "rb")) {
        char buf[65536];
        size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) text.append(buf, n);
        std::fclose(f);
    }
    return text;
}

int Fail(const std::string& why) {
    std::fprintf(stderr, "zembrola: %s\n", why.c_str());
    zb_js_finished(2, "", "");
    return 2;
}

struct ShowOptions {
    bool headless = false;
    bool trace_frames = false;
    uint32_t clock_ms = 0;
    std::optional<uint32_t> seed;
    zb::KeyScript keys;
    zb::StartPoint start;
};

// One run of the program on a fresh emulated PC with its files from `source`; the page hears
// of its end (zb_js_finished).
int RunShow(ShowOptions opt, std::unique_ptr<zb::DataSource> source) {
    zb::ResetDemoState();
    auto machine = std::make_unique<zb::Machine>();
    zb::MachineScope scope(*machine);
    machine->clock_start_ms = opt.clock_ms;
    machine->dos.source = std::move(source);
    // Live runs keep the trace too, for zb_web_trace_text.
    machine->trace.file = std::fopen(kTracePath, "w");
    machine->trace.frames = opt.headless && opt.trace_frames;
    zb::TraceRunStart(opt.clock_ms, opt.seed);

    auto host = zb::MakeWebHost(
        {.virtual_time = opt.headless, .keys = std::move(opt.keys), .start = opt.start});
    machine->host = host.get();
    const int code = zb::RunProgram({.cloud_seed = opt.seed});
    machine->host = nullptr;
    host.reset();
    if (machine->trace.frames) zb::TraceEvent("frames", std::to_string(machine->frames_shown));
    std::string trace;
    if (machine->trace.file) {
        std::fclose(machine->trace.file);
        machine->trace.file = nullptr;
        trace = ReadAll(kTracePath);
    }
    const std::string screen = TextScreen(*machine);
    std::fputs(screen.c_str(), stdout);
    std::fflush(stdout);
    zb_js_finished(code, opt.headless ? trace.c_str() : "", screen.c_str());
    return code;
}

}  // namespace

int main(int argc, char** argv) {
    bool headless = false, trace_frames = false;
    std::string keys, clock, seed_text, start_at;
    bool has_start = false;
    for (int i = 1; i < argc; ++i) {
        const std::string_view a = argv[i];
        const bool has_value = i + 1 < argc;
        if (a == "--headless") {
            headless = true;
        } else if (a == "--trace-frames") {
            trace_frames = true;
        } else if (a == "--keys" && has_value) {
            keys = argv[++i];
        } else if (a == "--clock" && has_value) {
            clock = argv[++i];
        } else if (a == "--seed" && has_value) {
            seed_text = argv[++i];
        } else if (a == "--start-at" && has_value) {
            start_at = argv[++i];
            has_start = true;
        } else {
            return Fail("unknown parameter: " + std::string(a));
        }
    }
    std::string error;
    auto script = zb::ParseKeyScript(keys, error);
    if (!script) return Fail(error);
    std::optional<uint32_t> seed;
    if (!seed_text.empty()) {
        uint32_t s = 0;
        if (!zb::ParseSeed(seed_text, s)) return Fail("bad seed: " + seed_text);
        seed = s;
    }
    uint32_t clock_ms = 0;
    if (!clock.empty() && !zb::ParseClock(clock, clock_ms))
        return Fail("bad clock (HH:MM:SS or HH:MM:SS.mmm): " + clock);
    zb::StartPoint start;
    if (has_start) {
        auto parsed = zb::StartPoint::Parse(start_at, error);
        // The page's parameter has no dashes.
        if (!parsed) return Fail(error.replace(0, error.find("start-at"), "bad "));
        start = *parsed;
    }

    zb::InstallOpenMptBridge();
    std::unique_ptr<zb::DataSource> source = zb::MakeBuiltinPackSource();
    for (;;) {
        const int code = RunShow({.headless = headless,
                                  .trace_frames = trace_frames,
                                  .clock_ms = clock.empty() ? zb::LocalTimeOfDayMs() : clock_ms,
                                  .seed = seed,
                                  .keys = *script,
                                  .start = start},
                                 std::move(source));
        if (headless) return code;
        // Live: a folder dropped onto the page, during the show or after it, runs the show
        // again on its files (as --data does).
        while (!zb::DroppedFolderWaiting()) emscripten_sleep(100);
        auto files = zb::TakeDroppedFolder();
        const size_t count = files ? files->size() : 0;
        source = zb::MakeMemorySource(files ? std::move(*files) : zb::DataFiles{});
        std::fprintf(stderr, "zembrola: playing the dropped folder (%zu files)\n", count);
    }
}

// The trace so far (the page's zembrola.trace(), for tests of the live page).
extern "C" EMSCRIPTEN_KEEPALIVE const char* zb_web_trace_text() {
    static std::string text;
    std::fflush(nullptr);
    text = ReadAll(kTracePath);
    return text.c_str();
}
