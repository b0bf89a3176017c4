// Command line, choice of backend, and the run of the program on a fresh emulated PC.
#include <signal.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "backends/common/png_writer.h"
#include "backends/headless/headless_audio.h"
#include "backends/headless/headless_host.h"
#include "backends/record/record_process.h"
#include "backends/record/record_video.h"
#include "backends/sdl/sdl_host.h"
#include "bridge/openmpt_bridge.h"
#include "driver/program.h"
#include "platform/cp866.h"
#include "platform/datadir.h"
#include "platform/machine.h"
#include "platform/program_exit.h"
#include "platform/trace.h"
#include "runtime/state_reset.h"
#include "session/cmdline.h"
#include "session/keyscript.h"
#include "session/options.h"
#include "session/saved_run.h"
#include "session/start_point.h"

namespace {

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

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
    auto parsed = zb::ParseOptions(args, {.frontend = zb::Frontend::CommandLine,
                                          .version =
                                              [] {
                                                  return "zembrola " ZEMBROLA_VERSION " (SDL " +
                                                         zb::SdlVersion() + ", libopenmpt " +
                                                         zb::OpenMptVersion() + ", libpng " +
                                                         zb::PngVersion() + ")";
                                              },
                                          .local_time_ms = zb::LocalTimeOfDayMs});
    if (const auto* exit = std::get_if<zb::EarlyExit>(&parsed)) {
        std::fputs(exit->text.c_str(), exit->to_stdout ? stdout : stderr);
        return exit->code;
    }
    zb::Options& options = std::get<zb::Options>(parsed);
    // The names the run below reads the options by.
    const zb::RunOptions& run = options.run;
    const zb::OutputOptions& outputs = options.outputs;
    const std::string &data_dir = run.data_dir, &save_run_file = run.save_run_file;
    const std::optional<uint32_t>& seed = run.seed;
    const uint32_t clock_ms = run.clock_ms, heap_bytes = run.heap_bytes;
    const bool no_fpu = run.no_coprocessor;
    const int rows = run.text_rows;
    const zb::StartPoint& start = run.start;
    zb::KeyScript* const script = &options.run.keys;
    const std::string &trace_file = outputs.trace_file, &dump_dir = outputs.dump_dir;
    const std::string &wav_file = outputs.wav_file, &record_file = outputs.record_file;
    const bool trace_frames = outputs.trace_frames;
    const auto& ranges = outputs.dump_ranges;
    const bool fullscreen = options.window.fullscreen, stats = options.window.stats;
    const bool vsync = options.window.vsync;
    const int scale = options.window.scale;
    bool headless = run.headless;
    std::string error;

    zb::RecordOptions record;
    if (!record_file.empty()) {
        record.path = record_file;
        record.codec = outputs.record_codec;
        // Before any output is made: without the encoder nothing is written at all.
        if (zb::FindExecutable(record.ffmpeg).empty()) {
            std::fprintf(stderr,
                         "zembrola: cannot record: %s not found (install the ffmpeg package)\n",
                         record.ffmpeg.c_str());
            return 1;
        }
        headless = true;  // a recording runs on virtual time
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

    zb::InstallOpenMptBridge();
    std::unique_ptr<zb::Host> host;
    zb::WindowHost* window = nullptr;
    if (headless) {
        zb::HeadlessOptions opt;
        opt.keys = std::move(*script);
        opt.dump_dir = dump_dir;
        opt.dump_ranges = ranges;
        auto audio = zb::MakeHeadlessAudioDevice(wav_file);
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
        // A WAV file that cannot be created or written stops the run before the show.
        if (!machine->output_error.empty()) return ReportOutputFailure(*machine, 0);
    } else {
        zb::SdlHostOptions opt;
        opt.keys = std::move(*script);
        opt.fullscreen = fullscreen;
        opt.scale = scale;
        opt.stats = stats;
        opt.vsync = vsync;
        opt.wav_path = wav_file;
        opt.dump_dir = dump_dir;
        opt.dump_ranges = ranges;
        opt.start = start;
        auto sdl = zb::MakeSdlHost(opt);
        if (!sdl) return 1;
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
