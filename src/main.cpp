// Command line, choice of backend, and the run of the program on a fresh emulated PC.
#include <signal.h>
#include <CLI/CLI.hpp>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <optional>
#include <string>

#include "backends/headless/headless_audio.h"
#include "backends/headless/headless_host.h"
#include "backends/record/record_video.h"
#include "backends/sdl/sdl_host.h"
#include "bridge/openmpt_bridge.h"
#include "driver/program.h"
#include "platform/cp866.h"
#include "platform/datadir.h"
#include "platform/keyscript.h"
#include "platform/machine.h"
#include "platform/program_exit.h"
#include "platform/trace.h"

namespace {

bool ParseClock(const std::string& text, uint32_t& ms) {
    unsigned h, m, s;
    char tail;
    if (std::sscanf(text.c_str(), "%u:%u:%u%c", &h, &m, &s, &tail) != 3) return false;
    if (h > 23 || m > 59 || s > 59) return false;
    ms = ((h * 60 + m) * 60 + s) * 1000;
    return true;
}

// Local time of day to the millisecond, so that the DOS clock's hundredths (which seed the dot
// cloud when no --seed is given) differ between two runs started within one second.
uint32_t LocalTimeOfDayMs() {
    const auto now = std::chrono::system_clock::now();
    const std::time_t t = std::chrono::system_clock::to_time_t(now);
    std::tm tm{};
    localtime_r(&t, &tm);
    const auto ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() %
        1000;
    return static_cast<uint32_t>(((tm.tm_hour * 60 + tm.tm_min) * 60 + tm.tm_sec) * 1000 + ms);
}

// SIGINT, SIGTERM and SIGHUP (the terminal closed) stop the show cleanly at the next event pump,
// with exit code 128 + signal; outputs are finished and temporary files removed. A write to a
// closed pipe or past the file-size limit fails with EPIPE or EFBIG and is reported like any
// other failed write, instead of ending the program with a signal.
void InstallSignalHandlers() {
    struct sigaction stop {};
    stop.sa_handler = zb::OnInterruptSignal;
    sigemptyset(&stop.sa_mask);
    for (int sig : {SIGINT, SIGTERM, SIGHUP}) sigaction(sig, &stop, nullptr);
    std::signal(SIGPIPE, SIG_IGN);
    std::signal(SIGXFSZ, SIG_IGN);
}

// Every output is checked: the first that could not be written is named once, and a run that
// would have ended well ends with exit code 1.
int ReportOutputFailure(const zb::Machine& m, int code) {
    if (m.output_error.empty()) return code;
    std::fprintf(stderr, "zembrola: %s\n", m.output_error.c_str());
    return code == 0 ? 1 : code;
}

void PrintTextScreen(const zb::Machine& m) {
    for (int r = 0; r < m.vga.text_rows; ++r) {
        std::string row;
        for (int c = 0; c < 80; ++c) row += static_cast<char>(m.vga.text[2 * (r * 80 + c)]);
        std::string text = zb::Cp866ToUtf8(row);
        while (!text.empty() && text.back() == ' ') text.pop_back();
        if (!text.empty()) std::printf("%s\n", text.c_str());
    }
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
    CLI::App app{"zembrola - a 1990s VGA demo, running on an emulated PC", "zembrola"};
    app.set_version_flag("--version", "zembrola " ZEMBROLA_VERSION);
    app.footer(
        "Window keys (never passed to the show):\n"
        "  Alt+Enter  fullscreen on/off\n"
        "  F12        screenshot into the current directory\n"
        "  Ctrl+F8    mute/unmute\n"
        "  Ctrl+F9    quit at once (as closing the window)");
    std::string data_dir, keys, trace_file, dump_dir, dump_range, wav_file, record_file, clock;
    std::optional<uint32_t> seed;
    std::string record_codec = "h264";
    bool headless = false, fullscreen = false, no_fpu = false, trace_frames = false;
    bool stats = false, vsync = false;
    int scale = 0, rows = 25;
    uint32_t heap_bytes = zb::kDefaultHeapBytes;
    app.add_option("--data", data_dir,
                   "Data directory (default: ./ when it holds the data, else the built-in pack)");
    app.add_flag("--headless", headless,
                 "No window and no audio device; virtual time, as fast as the CPU allows");
    app.add_option("--keys", keys,
                   "Scripted keys: K typed at start, @N:K pressed at retrace N (comma-separated)");
    app.add_option("--trace", trace_file, "Write the event log to FILE");
    app.add_option("--dump", dump_dir, "Write every display frame as DIR/NNNNNN.png");
    app.add_option("--dump-range", dump_range,
                   "Dump only these frames: A-B ranges or N, comma-separated");
    app.add_option("--wav", wav_file, "Write the music as mixed to a WAV file");
    app.add_option("--record", record_file,
                   "Render the show with its music to a video file (ffmpeg)");
    app.add_option("--record-codec", record_codec,
                   "Video codec of --record: h264 (default) or ffv1 (lossless, .mkv only)");
    app.add_flag("--trace-frames", trace_frames,
                 "Add a 'frame HASH' trace line for every retrace (with --trace)");
    app.add_option("--seed", seed, "Seed of the dot-cloud generator (default: time of day)");
    app.add_option("--clock", clock, "Time of day at start, HH:MM:SS (virtual time)");
    app.add_flag("--fullscreen", fullscreen, "Start in fullscreen (Alt+Enter toggles)");
    app.add_flag("--stats", stats, "Print pacing statistics of the window at exit");
    app.add_flag("--vsync", vsync, "Present in step with the display (variable-refresh screens)");
    app.add_option("--scale", scale, "Initial window size as a multiple of 320x240")
        ->check(CLI::Range(1, 16));
    // Test configurations, not listed in --help.
    app.add_flag("--no-coprocessor", no_fpu, "")->group("");
    app.add_option("--heap", heap_bytes, "")->group("");
    app.add_option("--rows", rows, "")->group("")->check(CLI::IsMember({25, 50}));
    CLI11_PARSE(app, argc, argv);

    std::string error;
    auto script = zb::ParseKeyScript(keys, error);
    if (!script) {
        std::fprintf(stderr, "zembrola: %s\n", error.c_str());
        return 2;
    }
    std::vector<std::pair<uint64_t, uint64_t>> ranges;
    if (!dump_range.empty() && !zb::ParseFrameRanges(dump_range, ranges)) {
        std::fprintf(stderr, "zembrola: bad --dump-range: %s\n", dump_range.c_str());
        return 2;
    }
    uint32_t clock_ms = 0;
    if (!clock.empty() && !ParseClock(clock, clock_ms)) {
        std::fprintf(stderr, "zembrola: bad --clock (HH:MM:SS): %s\n", clock.c_str());
        return 2;
    }
    if (clock.empty()) clock_ms = LocalTimeOfDayMs();
    if (trace_frames && trace_file.empty()) {
        std::fprintf(stderr, "zembrola: --trace-frames needs --trace FILE\n");
        return 2;
    }
    zb::RecordOptions record;
    if (!record_file.empty()) {
        record.path = record_file;
        if (!zb::ParseRecordCodec(record_codec, record.codec)) {
            std::fprintf(stderr, "zembrola: unknown --record-codec: %s\n", record_codec.c_str());
            return 2;
        }
        if (const std::string why = zb::CheckRecordOptions(record); !why.empty()) {
            std::fprintf(stderr, "zembrola: %s\n", why.c_str());
            return 2;
        }
        headless = true;  // a recording runs on virtual time
    }
    if (!data_dir.empty() && !std::filesystem::is_directory(data_dir)) {
        std::fprintf(stderr, "zembrola: data directory not found: %s\n", data_dir.c_str());
        return 2;
    }
    InstallSignalHandlers();
    if (!dump_dir.empty()) {
        std::error_code ec;
        std::filesystem::create_directories(dump_dir, ec);
        if (ec) {
            std::fprintf(stderr, "zembrola: cannot write %s: %s\n", dump_dir.c_str(),
                         ec.message().c_str());
            return 1;
        }
    }

    auto machine = std::make_unique<zb::Machine>();
    zb::MachineScope scope(*machine);
    machine->clock_start_ms = clock_ms;
    machine->has_fpu = !no_fpu;
    machine->heap.budget = heap_bytes;
    if (rows == 50) machine->vga.text_rows = 50;
    machine->dos.source = zb::ResolveDataSource(
        data_dir.empty() ? std::nullopt : std::optional<std::filesystem::path>(data_dir),
        std::filesystem::current_path());
    if (!trace_file.empty() && !zb::OpenTrace(trace_file, error)) {
        std::fprintf(stderr, "zembrola: %s\n", error.c_str());
        return 1;
    }
    machine->trace.frames = trace_frames;
    std::unique_ptr<zb::VideoRecorder> recorder;
    if (!record_file.empty()) {
        recorder = zb::VideoRecorder::Start(record, error);
        if (!recorder) {
            std::fprintf(stderr, "zembrola: %s\n", error.c_str());
            return 1;
        }
    }

    zb::InstallOpenMptBridge();
    std::unique_ptr<zb::Host> host;
    if (headless) {
        zb::HeadlessOptions opt;
        opt.keys = std::move(*script);
        opt.dump_dir = dump_dir;
        opt.dump_ranges = ranges;
        opt.audio = zb::MakeHeadlessAudioDevice(wav_file);
        if (recorder) {
            zb::VideoRecorder* rec = recorder.get();
            opt.frame_sink = [rec](const zb::Picture& pic, uint64_t) { rec->AddFrame(pic); };
            opt.audio = rec->WrapAudio(std::move(opt.audio));
        }
        host = zb::MakeHeadlessHost(std::move(opt));
        // A WAV file that cannot be created or written stops the run before the show.
        if (!machine->output_error.empty()) return ReportOutputFailure(*machine, 0);
    } else {
        if (!script->initial.empty() || !script->timed.empty()) {
            std::fprintf(stderr, "zembrola: --keys needs --headless\n");
            return 2;
        }
        zb::SdlHostOptions opt;
        opt.fullscreen = fullscreen;
        opt.scale = scale;
        opt.stats = stats;
        opt.vsync = vsync;
        opt.wav_path = wav_file;
        opt.dump_dir = dump_dir;
        opt.dump_ranges = ranges;
        host = zb::MakeSdlHost(opt);
        if (!host) return 1;
    }
    machine->host = host.get();

    int code = zb::RunProgram({.cloud_seed = seed});
    code = host->ProgramEnds(*machine, code);  // a window may keep its last screen up a while

    machine->host = nullptr;
    host.reset();
    // Every display frame, including those no retrace wait ended (the video has one each).
    if (trace_frames || recorder) zb::TraceEvent("frames", std::to_string(machine->frames_shown));
    if (recorder) {
        const bool interrupted =
            code == 128 + SIGINT || code == 128 + SIGTERM || code == 128 + SIGHUP;
        if (recorder->Finish(interrupted, error)) {
            std::fprintf(stderr, "zembrola: recorded %llu frames (%llu retraces) to %s\n",
                         static_cast<unsigned long long>(recorder->Frames()),
                         static_cast<unsigned long long>(machine->retraces), record_file.c_str());
        } else {
            zb::OutputFailed(record_file, error);
        }
    }
    zb::CloseTrace();
    // A signal after the show (while the outputs were finished) still counts.
    if (const int sig = zb::gInterruptRequested; sig != 0 && code == 0) code = 128 + sig;
    code = ReportOutputFailure(*machine, code);
    // As a DOS program leaves its last screen in the console, the final text screen goes to
    // standard output (the window is gone by now).
    PrintTextScreen(*machine);
    return code;
}
