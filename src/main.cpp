// Command line, choice of backend, and the run of the program on a fresh emulated PC.
#include <signal.h>
#include <unistd.h>
#include <CLI/CLI.hpp>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "backends/common/png_writer.h"
#include "backends/headless/headless_audio.h"
#include "backends/headless/headless_host.h"
#include "backends/record/record_process.h"
#include "backends/record/record_video.h"
#include "backends/sdl/sdl_host.h"
#include "bridge/openmpt_bridge.h"
#include "driver/program.h"
#include "outputs/dump_sink.h"
#include "outputs/wav_sink.h"
#include "platform/cp866.h"
#include "platform/datadir.h"
#include "platform/machine.h"
#include "platform/program_exit.h"
#include "platform/trace.h"
#include "runtime/state_reset.h"
#include "session/cmdline.h"
#include "session/keyscript.h"
#include "session/saved_run.h"
#include "session/start_point.h"

namespace {

// The exit codes, as --help lists them.
constexpr const char* kExitCodes =
    "Exit codes:\n"
    "  0            done\n"
    "  1            a failure the show reports (sound set-up, an output that could not be\n"
    "               written, ffmpeg missing)\n"
    "  2            usage error, or no more scripted keys\n"
    "  129/130/143  interrupted (SIGHUP/SIGINT/SIGTERM)\n"
    "  203          out of memory\n"
    "  255          no coprocessor";

// Whether `path` can be written without creating anything first: an existing file that may be
// written, or a new name in a folder that exists and may be written.
// Why `path` cannot be created or replaced as a file ("" when it can).
std::string WhyNotWritable(const std::filesystem::path& path) {
    std::error_code ec;
    const auto status = std::filesystem::status(path, ec);
    if (std::filesystem::exists(status)) {
        if (std::filesystem::is_directory(status)) return std::strerror(EISDIR);
        return ::access(path.c_str(), W_OK) == 0 ? "" : std::strerror(errno);
    }
    const auto parent = path.has_parent_path() ? path.parent_path() : std::filesystem::path(".");
    if (!std::filesystem::is_directory(parent, ec)) return std::strerror(ENOENT);
    return ::access(parent.c_str(), W_OK | X_OK) == 0 ? "" : std::strerror(errno);
}

// Test configurations: listed in no --help, but named in CLI11's messages (a hidden option,
// one in group "", would have no name there).
constexpr const char* kTestGroup = "Test configurations";
class HelpFormatter final : public CLI::Formatter {
  public:
    std::string make_group(std::string group, bool is_positional,
                           std::vector<const CLI::Option*> opts) const override {
        if (group == kTestGroup) return {};
        return CLI::Formatter::make_group(std::move(group), is_positional, std::move(opts));
    }
};

// Refuses an empty value: an option given with "" is a mistake, not "not given".
const CLI::Validator kNotEmpty(
    [](std::string& value) { return value.empty() ? std::string("empty value") : std::string(); },
    "", "not empty");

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

// Writes `text` to `path` (created or replaced); "" or why it failed.
std::string WriteWholeFile(const std::string& path, const std::string& text) {
    std::FILE* f = std::fopen(path.c_str(), "w");
    if (!f) return std::strerror(errno);
    errno = 0;
    const bool written = std::fwrite(text.data(), 1, text.size(), f) == text.size();
    int error = errno;
    errno = 0;
    if (std::fclose(f) != 0 && written) error = errno;
    if (written && error == 0) return "";
    return std::strerror(error != 0 ? error : EIO);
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

// The scene names for --help, on indented lines of at most 80 columns.
std::string SceneList() {
    std::string text, line = "   ";
    for (std::string_view name : zb::StartPoint::SceneNames()) {
        if (line.size() + 1 + name.size() > 80) {
            text += line + "\n";
            line = "   ";
        }
        line += " ";
        line += name;
    }
    return text + line + "\n";
}

}  // namespace

int main(int argc, char** argv) {
    CLI::App app{"zembrola - a 1990s VGA demo, running on an emulated PC", "zembrola"};
    app.set_version_flag("--version", [] {
        return "zembrola " ZEMBROLA_VERSION " (SDL " + zb::SdlVersion() + ", libopenmpt " +
               zb::OpenMptVersion() + ", libpng " + zb::PngVersion() + ")";
    });
    app.footer(
        std::string("Window keys (never passed to the show):\n"
                    "  Alt+Enter  fullscreen on/off\n"
                    "  F12        screenshot into the current directory\n"
                    "  Ctrl+F1    information overlay on/off (retrace, time, scene,\n"
                    "             music order/row, DAC colours; CRTC Offset per row in\n"
                    "             the logo scene); never in dumps or screenshots\n"
                    "  Ctrl+F2    pause/resume, as the Pause key (picture, retraces and\n"
                    "             music stand still; the title says \"paused\")\n"
                    "  Ctrl+F3    on to the next retrace, then paused (silent)\n"
                    "  Ctrl+F4    back to the start of the scene (within 1 s of a\n"
                    "             scene's start: the scene before); the keys so far are\n"
                    "             replayed at full speed, the music follows in step\n"
                    "  Ctrl+F5    next scene (presses Space for the show)\n"
                    "  Ctrl+F8    mute/unmute\n"
                    "  Ctrl+F9    quit at once (as closing the window)\n\n"
                    "Keys (--keys): K is typed at start, @N:K pressed when retrace N begins,\n"
                    "@N+D:K at the first event pump D dots (1/25175 ms) after retrace N\n"
                    "began (N from 0, power-on). K is a printable character, esc enter\n"
                    "space tab backspace up down left right f1..f12, or #XXXX (a BIOS key\n"
                    "word in hex: scan code, character). In the window, scripted keys are\n"
                    "pressed at their points and live keys are added.\n\n"
                    "Saved runs (--save-run, --replay): a text file, one option a line\n"
                    "(--seed N, --clock HH:MM:SS.mmm, --keys LIST; '#' lines are comments)\n"
                    "with the seed, the start clock and every key where it landed; a\n"
                    "replay gives the same frames in any backend.\n\n") +
        "Starting later (--start-at N|SCENE):\n"
        "  Up to the start of WaitRetrace call N, or of the first one after scene SCENE\n"
        "  begins, the show runs at full speed, unseen and unheard; from that frame on\n"
        "  it is shown, traced, dumped and recorded as usual, the music from where it\n"
        "  has got to. The sound menus on the way take the --keys, then " +
        std::string(zb::StartPoint::kDefaultKeys) +
        "\n"
        "  (Gravis Ultrasound, auto-detected: the best sound), then 1. A start point the\n"
        "  show never reaches ends the run with a message. Scenes (any case):\n" +
        SceneList() + "\n" + kExitCodes +
        "\n\nExamples:\n"
        "  zembrola                                  the show in a window\n"
        "  zembrola --headless --keys 5,x,x,x --seed 1 --trace show.log\n"
        "  zembrola --keys 5,x,x,x --record show.mp4\n"
        "  zembrola --start-at WobbleScene         the window from the wobble on\n"
        "  zembrola --save-run my.run                then: zembrola --replay my.run");
    std::string data_dir, keys, trace_file, dump_dir, dump_range, wav_file, record_file, clock;
    std::string seed_text, start_at, save_run_file, replay_file;
    std::optional<uint32_t> seed;
    std::string record_codec = "h264";
    bool headless = false, fullscreen = false, no_fpu = false, trace_frames = false;
    bool stats = false, vsync = false;
    int scale = 0, rows = 25;
    uint32_t heap_bytes = zb::kDefaultHeapBytes;
    app.add_option(
           "--data", data_dir,
           "Data directory (default: ./ when it holds kvor.GDM and stuff/, else the built-in pack)")
        ->type_name("DIR");
    app.add_flag("--headless", headless,
                 "No window and no audio device; virtual time, as fast as the CPU allows");
    app.add_option("--keys", keys,
                   "Scripted keys: K typed at start, @N:K pressed at retrace N, @N+D:K D dots "
                   "after retrace N began (comma-separated; see below)")
        ->type_name("LIST");
    app.add_option("--trace", trace_file, "Write the event log to FILE")->type_name("FILE");
    app.add_option("--dump", dump_dir, "Write every display frame as DIR/NNNNNN.png")
        ->type_name("DIR");
    app.add_option("--dump-range", dump_range,
                   "Dump only these frames: A-B ranges or N, comma-separated")
        ->type_name("LIST");
    app.add_option("--wav", wav_file, "Write the music as mixed to a WAV file")->type_name("FILE");
    app.add_option("--record", record_file,
                   "Render the show with its music to a video file (ffmpeg)")
        ->type_name("FILE");
    app.add_option("--record-codec", record_codec,
                   "Video codec of --record: h264 (default) or ffv1 (lossless, .mkv only)")
        ->type_name("CODEC");
    app.add_option("--start-at", start_at,
                   "Show the run from WaitRetrace call N, or from scene SCENE (see below)")
        ->type_name("N|SCENE");
    app.add_flag("--trace-frames", trace_frames,
                 "Add a 'frame HASH' trace line for every retrace (with --trace)");
    app.add_option("--seed", seed_text, "Seed of the dot-cloud generator (default: time of day)")
        ->type_name("N");
    app.add_option("--clock", clock,
                   "Time of day at start, HH:MM:SS or HH:MM:SS.mmm (default: the local time)")
        ->type_name("HH:MM:SS");
    app.add_option("--save-run", save_run_file,
                   "At exit, write the seed, start clock and keys of the run to FILE")
        ->type_name("FILE");
    app.add_option("--replay", replay_file,
                   "Run the show again from a --save-run FILE (its options may not be given "
                   "as well)")
        ->type_name("FILE");
    app.add_flag("--fullscreen", fullscreen, "Start in fullscreen (Alt+Enter toggles)");
    app.add_flag("--stats", stats, "Print pacing statistics of the window at exit");
    app.add_flag("--vsync", vsync, "Present in step with the display (variable-refresh screens)");
    app.add_option("--scale", scale, "Initial window size as a multiple of 320x240")
        ->type_name("N")
        ->check(CLI::Range(1, 16));
    // Test configurations, not listed in --help.
    app.formatter(std::make_shared<HelpFormatter>());
    app.add_flag("--no-coprocessor", no_fpu)->group(kTestGroup);
    app.add_option("--heap", heap_bytes)->group(kTestGroup);
    app.add_option("--rows", rows)->group(kTestGroup)->check(CLI::IsMember({25, 50}));
    for (CLI::Option* opt : app.get_options()) {
        if (opt->get_type_size() != 0) opt->check(kNotEmpty);
    }
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        // --help and --version end here with 0; every refused command line is a usage error.
        const int code = app.exit(e);
        return code == 0 ? 0 : 2;
    }

    std::string error;
    std::optional<zb::SavedRun> replay;
    if (!replay_file.empty()) {
        replay = zb::ReadSavedRun(replay_file, error);
        if (!replay) {
            std::fprintf(stderr, "zembrola: %s\n", error.c_str());
            return 2;
        }
        const std::pair<const char*, bool> in_file[] = {{"--seed", replay->seed.has_value()},
                                                        {"--clock", replay->clock_ms.has_value()},
                                                        {"--keys", replay->keys.has_value()}};
        for (const auto& [name, given] : in_file) {
            if (given && app.count(name) != 0) {
                std::fprintf(stderr, "zembrola: %s is given by --replay %s as well\n", name,
                             replay_file.c_str());
                return 2;
            }
        }
    }
    auto script = replay && replay->keys ? replay->keys : zb::ParseKeyScript(keys, error);
    if (!script) {
        std::fprintf(stderr, "zembrola: %s\n", error.c_str());
        return 2;
    }
    zb::StartPoint start;
    if (app.count("--start-at")) {
        auto parsed = zb::StartPoint::Parse(start_at, error);
        if (!parsed) {
            std::fprintf(stderr, "zembrola: %s\n", error.c_str());
            return 2;
        }
        start = *parsed;
    }
    std::vector<std::pair<uint64_t, uint64_t>> ranges;
    if (!dump_range.empty() && !zb::ParseFrameRanges(dump_range, ranges)) {
        std::fprintf(stderr, "zembrola: bad --dump-range: %s\n", dump_range.c_str());
        return 2;
    }
    if (!dump_range.empty() && dump_dir.empty()) {
        std::fprintf(stderr, "zembrola: --dump-range needs --dump DIR\n");
        return 2;
    }
    uint32_t clock_ms = 0;
    if (app.count("--clock") && !zb::ParseClock(clock, clock_ms)) {
        std::fprintf(stderr,
                     "zembrola: bad --clock (HH:MM:SS or HH:MM:SS.mmm, two digits each): %s\n",
                     clock.c_str());
        return 2;
    }
    if (replay && replay->clock_ms) {
        clock_ms = *replay->clock_ms;
    } else if (!app.count("--clock")) {
        clock_ms = zb::LocalTimeOfDayMs();
    }
    if (replay && replay->seed) seed = replay->seed;
    if (app.count("--seed")) {
        uint32_t value = 0;
        if (!zb::ParseSeed(seed_text, value)) {
            std::fprintf(stderr, "zembrola: bad --seed (a number 0 to 4294967295): %s\n",
                         seed_text.c_str());
            return 2;
        }
        seed = value;
    }
    // Options of the window do nothing without one: refused rather than ignored.
    if (headless || !record_file.empty()) {
        for (const char* name : {"--fullscreen", "--scale", "--vsync", "--stats"}) {
            if (app.count(name) != 0) {
                std::fprintf(stderr, "zembrola: %s needs the window (not with %s)\n", name,
                             headless ? "--headless" : "--record");
                return 2;
            }
        }
    }
    if (trace_frames && trace_file.empty()) {
        std::fprintf(stderr, "zembrola: --trace-frames needs --trace FILE\n");
        return 2;
    }
    if (app.count("--record-codec") && record_file.empty()) {
        std::fprintf(stderr, "zembrola: --record-codec needs --record FILE\n");
        return 2;
    }
    // An output that cannot be written is the failure of code 1, found before the show (and
    // before a window opens).
    for (const std::string* file : {&wav_file, &save_run_file}) {
        if (file->empty()) continue;
        if (const std::string why = WhyNotWritable(*file); !why.empty()) {
            std::fprintf(stderr, "zembrola: cannot write %s: %s\n", file->c_str(), why.c_str());
            return 1;
        }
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
        // Before any output is made: without the encoder nothing is written at all.
        if (zb::FindExecutable(record.ffmpeg).empty()) {
            std::fprintf(stderr,
                         "zembrola: cannot record: %s not found (install the ffmpeg package)\n",
                         record.ffmpeg.c_str());
            return 1;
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

    // A fresh emulated PC as the options describe it (a rewind in the window starts another).
    const auto new_machine = [&] {
        auto m = std::make_unique<zb::Machine>();
        m->clock_start_ms = clock_ms;
        m->has_fpu = !no_fpu;
        m->heap.budget = heap_bytes;
        if (rows == 50) m->vga.text_rows = 50;
        m->dos.source = zb::ResolveDataSource(
            data_dir.empty() ? std::nullopt : std::optional<std::filesystem::path>(data_dir),
            std::filesystem::current_path());
        return m;
    };
    auto machine = new_machine();
    std::optional<zb::MachineScope> scope(std::in_place, *machine);
    if (!trace_file.empty() && !zb::OpenTrace(trace_file, error)) {
        std::fprintf(stderr, "zembrola: %s\n", error.c_str());
        return 1;
    }
    machine->trace.frames = trace_frames;
    zb::TraceRunStart(clock_ms, seed);
    std::unique_ptr<zb::VideoRecorder> recorder;
    if (!record_file.empty()) {
        recorder = zb::VideoRecorder::Start(record, error);
        if (!recorder) {
            std::fprintf(stderr, "zembrola: %s\n", error.c_str());
            return 1;
        }
    }

    // The outputs, made before the show; they outlive the host that feeds them.
    std::unique_ptr<zb::DumpSink> dumps;
    std::vector<zb::FrameSink*> frame_sinks;
    if (!dump_dir.empty()) {
        dumps = std::make_unique<zb::DumpSink>(dump_dir, ranges);
        frame_sinks.push_back(dumps.get());
    }
    std::unique_ptr<zb::WavSink> wav;
    if (!wav_file.empty()) {
        zb::WavSink::Options wav_options;
        // On virtual time the show's thread feeds the file and may wait for the writer.
        wav_options.wait_for_room = headless;
        wav = zb::WavSink::Create(wav_file, std::move(wav_options));
        // A WAV file that cannot be created stops the run before the show.
        if (!wav) return ReportOutputFailure(*machine, 0);
    }
    const auto check_outputs = [w = wav.get()] {
        if (w) w->Check();
    };

    zb::InstallOpenMptBridge();
    std::unique_ptr<zb::Host> host;
    zb::WindowHost* window = nullptr;
    if (headless) {
        zb::HeadlessOptions opt;
        opt.keys = std::move(*script);
        opt.sinks = frame_sinks;
        opt.check_outputs = check_outputs;
        auto audio = zb::MakeHeadlessAudioDevice();
        if (wav) audio->SetTap(wav.get());
        zb::HeadlessAudioDevice* sound = audio.get();
        opt.audio = std::move(audio);
        zb::VideoRecorder* rec = recorder.get();
        if (rec) {
            opt.frame_sink = [rec](const zb::Picture& pic, uint64_t) { rec->AddFrame(pic); };
            opt.audio = rec->WrapAudio(std::move(opt.audio));
        }
        if (!start.Reached()) {
            // The WAV file and the recording begin at the start point: the recording with the
            // display frame in progress there, the sound where the music has got to.
            sound->HoldOutput(true);
            if (rec) rec->WaitForBegin();
            const zb::Machine* m = machine.get();
            opt.at_start = [sound, rec, m] {
                sound->HoldOutput(false);
                if (rec) rec->Begin(m->frame_base);
            };
        }
        opt.start = start;
        host = zb::MakeHeadlessHost(std::move(opt));
    } else {
        zb::SdlHostOptions opt;
        opt.keys = std::move(*script);
        opt.fullscreen = fullscreen;
        opt.scale = scale;
        opt.stats = stats;
        opt.vsync = vsync;
        opt.sinks = frame_sinks;
        opt.check_outputs = check_outputs;
        opt.start = start;
        auto sdl = zb::MakeSdlHost(opt);
        if (!sdl) return 1;
        if (wav) sdl->Audio()->SetTap(wav.get());
        window = sdl.get();
        host = std::move(sdl);
    }
    machine->host = host.get();

    int code = 0;
    zb::SavedRun saved;
    for (;;) {
        code = zb::RunProgram({.cloud_seed = seed});
        // The run as it stood when the program ended: keys after it (the closing screen's wait)
        // are not the show's.
        saved = {.seed = machine->cloud_seed ? machine->cloud_seed : seed,
                 .clock_ms = clock_ms,
                 .keys = zb::KeyScript{.initial = {}, .timed = machine->landed}};
        const std::optional<uint64_t> rewind = window ? window->TakeRewind() : std::nullopt;
        if (!rewind) break;
        // Back in the window: the program again from its start on a fresh machine, the keys that
        // landed before the point replayed at full speed up to it. The trace goes on.
        zb::TraceEvent("rewind", std::to_string(*rewind));
        zb::KeyScript keys;
        for (const zb::LandedKey& key : machine->landed) {
            if (key.retrace < *rewind) keys.timed.push_back(key);
        }
        auto next = new_machine();
        next->trace = std::exchange(machine->trace, zb::Trace{});
        next->output_error = machine->output_error;
        next->output_stop_thrown = machine->output_stop_thrown;
        next->host = host.get();
        scope.reset();
        machine = std::move(next);
        scope.emplace(*machine);
        zb::ResetDemoState();
        window->BeginRun(std::move(keys), *rewind);
        zb::TraceRunStart(clock_ms, seed);
    }
    code = host->ProgramEnds(*machine, code);  // a window may keep its last screen up a while

    machine->host = nullptr;
    host.reset();
    // Everything queued is written now; a failure counts like any other.
    if (dumps) dumps->Finish();
    if (wav) wav->Finish();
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
    if (!save_run_file.empty()) {
        // Written only when --replay can read it back.
        const std::string text = zb::FormatSavedRun(saved, ZEMBROLA_VERSION);
        const std::string why = text.size() > zb::kMaxSavedRunFile
                                    ? "the run's keys pass the 16 MiB a saved run may hold"
                                    : WriteWholeFile(save_run_file, text);
        if (!why.empty()) zb::OutputFailed(save_run_file, why);
    }
    zb::CloseTrace();
    // A signal after the show (while the outputs were finished) still counts.
    if (const int sig = zb::gInterruptRequested; sig != 0 && code == 0) code = 128 + sig;
    // A failure the show reports (code 1 without a failed output) names where its data came from.
    if (code == 1 && machine->output_error.empty() && machine->dos.source) {
        std::fprintf(stderr, "zembrola: data directory: %s\n",
                     machine->dos.source->Describe().c_str());
    }
    code = ReportOutputFailure(*machine, code);
    // As a DOS program leaves its last screen in the console, the final text screen goes to
    // standard output (the window is gone by now).
    PrintTextScreen(*machine);
    return code;
}
