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
#include <variant>
#include <vector>

#include "backends/web/web_host.h"
#include "bridge/openmpt_bridge.h"
#include "driver/program.h"
#include "platform/cp866.h"
#include "platform/datadir.h"
#include "platform/machine.h"
#include "platform/trace.h"
#include "runtime/state_reset.h"
#include "session/cmdline.h"
#include "session/keyscript.h"
#include "session/options.h"
#include "session/start_point.h"

namespace {

// The page's side (web/zembrola-page.js).
// `message`: why the show did not start (a refused parameter), or "".
EM_JS(void, zb_js_finished, (int code, const char* trace, const char* screen, const char* message),
      {
          Module.zbPage.finished(code, UTF8ToString(trace), UTF8ToString(screen),
                                 UTF8ToString(message));
      });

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

// One run of the program on a fresh emulated PC with its files from `source`; the page hears
// of its end (zb_js_finished).
int RunShow(const zb::RunOptions& run, bool trace_frames, std::unique_ptr<zb::DataSource> source) {
    zb::ResetDemoState();
    auto machine = std::make_unique<zb::Machine>();
    zb::MachineScope scope(*machine);
    machine->clock_start_ms = run.clock_ms;
    machine->dos.source = std::move(source);
    // Live runs keep the trace too, for zb_web_trace_text.
    machine->trace.file = std::fopen(kTracePath, "w");
    machine->trace.frames = run.headless && trace_frames;
    zb::TraceRunStart(run.clock_ms, run.seed);

    auto host =
        zb::MakeWebHost({.virtual_time = run.headless, .keys = run.keys, .start = run.start});
    machine->host = host.get();
    const int code = zb::RunProgram({.cloud_seed = run.seed});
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
    zb_js_finished(code, run.headless ? trace.c_str() : "", screen.c_str(), "");
    return code;
}

// --version on the page (which has no SDL and no PNG files).
std::string PageVersion() {
    return "zembrola " ZEMBROLA_VERSION " (libopenmpt " + zb::OpenMptVersion() + ")";
}

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
    auto parsed = zb::ParseOptions(args, {.frontend = zb::Frontend::Page,
                                          .version = PageVersion,
                                          .local_time_ms = zb::LocalTimeOfDayMs});
    if (const auto* exit = std::get_if<zb::EarlyExit>(&parsed)) {
        // A refused parameter is shown on the page; --help and --version go to the console.
        if (exit->to_stdout) {
            std::fputs(exit->text.c_str(), stdout);
            std::fflush(stdout);
        }
        zb_js_finished(exit->code, "", "", exit->to_stdout ? "" : exit->text.c_str());
        return exit->code;
    }
    zb::Options& options = std::get<zb::Options>(parsed);
    zb::RunOptions& run = options.run;

    zb::InstallOpenMptBridge();
    std::unique_ptr<zb::DataSource> source = zb::MakeBuiltinPackSource();
    for (;;) {
        const int code = RunShow(run, options.outputs.trace_frames, std::move(source));
        if (run.headless) return code;
        // Live: a folder dropped onto the page, during the show or after it, runs the show
        // again on its files (as --data does).
        while (!zb::DroppedFolderWaiting()) emscripten_sleep(100);
        auto files = zb::TakeDroppedFolder();
        const size_t count = files ? files->size() : 0;
        source = zb::MakeMemorySource(files ? std::move(*files) : zb::DataFiles{});
        // Without --clock each run starts at the time of day it starts at.
        if (!run.clock_given) run.clock_ms = zb::LocalTimeOfDayMs();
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
