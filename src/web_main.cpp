// The page's program: the arguments the page builds from its URL parameters (as the command
// line's --headless, --keys, --seed, --clock, --machine, --start-at, --trace-frames), the built-in
// pack, and the run on a fresh emulated PC. With --headless the trace (and frame hashes) goes to
// the page, which also shows the exit code in its title when the show has ended (with --runs N,
// the page's runs=N, the same run N times, each on a fresh PC, for measuring). A live page runs
// the show again on a data folder dropped onto it, on "watch again", and on a saved run uploaded to
// it; its screenshots and saved runs are downloads, and it starts with the viewer's last volume.
#include <emscripten.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "backends/web/web_controls.h"
#include "backends/web/web_host.h"
#include "bridge/openmpt_bridge.h"
#include "platform/datadir.h"
#include "platform/trace.h"
#include "session/cmdline.h"
#include "session/options.h"
#include "session/saved_run.h"
#include "session/session.h"
#include "session/text_screen.h"

namespace {

// The page's side (web/zembrola-page.js).
// `message`: why the show did not start (a refused parameter), or "".
EM_JS(void, zb_js_finished, (int code, const char* trace, const char* screen, const char* message),
      {
          Module.zbPage.finished(code, UTF8ToString(trace), UTF8ToString(screen),
                                 UTF8ToString(message));
      });

// A headless run has ended, with its code and its trace (the page keeps both, for each run).
EM_JS(void, zb_js_run_ended, (int code, const char* trace),
      { Module.zbPage.runEnded(code, UTF8ToString(trace)); });

// A run begins (again, after watch again, an upload or a dropped folder).
EM_JS(void, zb_js_started, (), { Module.zbPage.started(); });

// The viewer's last volume and mute from the page's settings: the volume in percent with bit 8
// for mute, or -1 for none.
EM_JS(int, zb_js_sound_setting, (), { return Module.zbPage.soundSetting(); });

constexpr const char* kTracePath = "/trace.log";

// The session running now (for the page's saved-run and link exports), or nullptr.
zb::Session* gSession = nullptr;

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

// One run of the program with its files from `source`; the page hears of its end
// (zb_js_finished) when it is the `last`, or failed.
int RunShow(const zb::RunOptions& run, bool trace_frames, std::shared_ptr<zb::DataSource> files,
            bool last) {
    // Live runs keep the trace too, for zb_web_trace_text.
    zb::Trace trace;
    std::string error;
    zb::OpenTrace(trace, kTracePath, error);
    auto front = zb::MakeWebHost(run.headless);
    zb::SessionOptions options;
    options.clock_ms = run.clock_ms;
    options.seed = run.seed;
    options.keys = run.keys;
    options.start = run.start;
    options.machine.profile = run.machine;
    options.machine.data = [files] { return zb::ShareSource(files); };
    options.trace = &trace;
    options.trace_frames = run.headless && trace_frames;
    options.version = ZEMBROLA_VERSION;
    if (!run.headless) {
        options.compare_with_instant = true;  // the overlay's comparison
        options.save_screenshot = [](const zb::Picture& pic, const std::string&) {
            const std::string name = zb::OfferScreenshot(pic);
            return zb::ScreenshotSaved{.path = name,
                                       .error = name.empty() ? "the page cannot offer it" : ""};
        };
        options.offer_run = [](const zb::SavedRun& saved) {
            return zb::OfferRun(zb::FormatSavedRun(saved, ZEMBROLA_VERSION));
        };
        if (const int sound = zb_js_sound_setting(); sound >= 0) {
            options.volume_percent = sound & 0xFF;
            options.muted = (sound & 0x100) != 0;
        }
    }
    zb::Session session(*front, std::move(options));
    gSession = &session;
    zb_js_started();
    const int code = session.Run();
    gSession = nullptr;
    front.reset();
    zb::CloseTrace(trace);
    const std::string text = run.headless ? ReadAll(kTracePath) : "";
    if (run.headless) zb_js_run_ended(code, text.c_str());
    if (!last && code == 0) return code;
    const std::string screen = zb::TextScreenLines(session.machine());
    std::fputs(screen.c_str(), stdout);
    std::fflush(stdout);
    zb_js_finished(code, text.c_str(), screen.c_str(), "");
    return code;
}

// --version on the page (which has no SDL and no PNG files).
std::string PageVersion() {
    return "zembrola " ZEMBROLA_VERSION " (libopenmpt " + zb::OpenMptVersion() + ")";
}

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
    auto parsed = zb::ParseOptions(args, {.program = zb::Program::Page,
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
    std::shared_ptr<zb::DataSource> source = zb::MakeBuiltinPackSource();
    if (run.headless) {
        // --runs: the same run again until one fails or the last has ended.
        for (int i = 1;; ++i) {
            const int code = RunShow(run, options.outputs.trace_frames, source, i >= run.runs);
            if (code != 0 || i >= run.runs) return code;
        }
    }
    for (;;) {
        RunShow(run, options.outputs.trace_frames, source, true);
        // Live: a folder dropped onto the page, during the show or after it, runs the show
        // again on its files (as --data does); "watch again" runs the last run's options again;
        // an uploaded saved run replays it from the start (as --replay does).
        while (!zb::DroppedFolderWaiting() && !zb::RestartWaiting()) emscripten_sleep(100);
        if (auto files = zb::TakeDroppedFolder()) {
            const size_t count = files->size();
            source = zb::MakeMemorySource(std::move(*files));
            std::fprintf(stderr, "zembrola: playing the dropped folder (%zu files)\n", count);
        } else if (auto restart = zb::TakeRestart(); restart && restart->machine) {
            // The page's machine setting changed: the same run on that machine.
            run.machine = restart->machine;
            run.start = zb::StartPoint();
            std::fprintf(stderr, "zembrola: the show again on %s\n",
                         std::string(run.machine->name).c_str());
        } else if (restart && restart->run) {
            const zb::SavedRun& saved = *restart->run;
            run.start = zb::StartPoint();
            run.seed = saved.seed;
            run.clock_given = saved.clock_ms.has_value();
            if (saved.clock_ms) run.clock_ms = *saved.clock_ms;
            run.keys = saved.keys.value_or(zb::KeyScript{});
            run.machine = saved.machine ? zb::FindMachineProfile(*saved.machine) : nullptr;
            if (!run.machine) run.machine = &zb::InstantMachine();
            std::fprintf(stderr, "zembrola: playing the uploaded run\n");
        }
        // Without --clock each run starts at the time of day it starts at.
        if (!run.clock_given) run.clock_ms = zb::LocalTimeOfDayMs();
    }
}

// The run so far as a saved run's text (what --save-run writes), or "" between runs.
extern "C" EMSCRIPTEN_KEEPALIVE const char* zb_web_run_text() {
    static std::string text;
    text = gSession ? zb::FormatSavedRun(gSession->RunSoFar(), ZEMBROLA_VERSION) : "";
    return text.c_str();
}

// The query of a link to this moment (seed, clock, machine, keys, start-at the WaitRetrace call
// that began last), or "" between runs.
extern "C" EMSCRIPTEN_KEEPALIVE const char* zb_web_moment_query() {
    static std::string text;
    text = gSession ? zb::MomentQuery(gSession->RunSoFar(), gSession->machine().retraces) : "";
    return text.c_str();
}

// The trace so far (the page's zembrola.trace(), for tests of the live page).
extern "C" EMSCRIPTEN_KEEPALIVE const char* zb_web_trace_text() {
    static std::string text;
    std::fflush(nullptr);
    text = ReadAll(kTracePath);
    return text.c_str();
}
