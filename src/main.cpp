// The program: the options, the front end (a window, or headless virtual time), the outputs,
// and one session that runs the show on them.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <functional>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "backends/common/headless_audio.h"
#include "backends/headless/headless_frontend.h"
#include "backends/png/png_writer.h"
#include "backends/record/record_process.h"
#include "backends/record/record_video.h"
#include "backends/sdl/sdl_host.h"
#include "bridge/openmpt_bridge.h"
#include "os/os.h"
#include "outputs/dump_sink.h"
#include "outputs/screenshot.h"
#include "outputs/wav_sink.h"
#include "platform/datadir.h"
#include "platform/printable.h"
#include "platform/program_exit.h"
#include "platform/trace.h"
#include "session/cmdline.h"
#include "session/options.h"
#include "session/run_file.h"
#include "session/session.h"
#include "session/settings.h"
#include "session/text_screen.h"
#include "session/user_folders.h"

namespace {

// Writes `text` to standard output; "" or why it could not be written.
std::string WriteStdout(std::string_view text, bool closed) {
    errno = 0;
    const bool written = std::fwrite(text.data(), 1, text.size(), stdout) == text.size();
    const bool flushed = std::fflush(stdout) == 0;
    if (closed) return std::strerror(EBADF);
    if (written && flushed && !std::ferror(stdout)) return {};
    return std::strerror(errno != 0 ? errno : EIO);
}

std::string VersionLine() {
    return "zembrola " ZEMBROLA_VERSION " (SDL " + zb::SdlVersion() + ", libopenmpt " +
           zb::OpenMptVersion() + ", libpng " + zb::PngVersion() + ")";
}

// A recording as one of the session's frame sinks: it takes every display frame from the start
// point on.
class RecordingSink final : public zb::FrameSink {
  public:
    explicit RecordingSink(zb::VideoRecorder& rec) : rec_(rec) {}
    bool Wants(uint64_t) const override { return true; }
    void Take(const zb::Picture& pic, uint64_t) override { rec_.AddFrame(pic); }

  private:
    zb::VideoRecorder& rec_;
};

// What the run writes besides the front end's picture and sound, made before the show: an
// output that cannot be made is the failure of code 1, before a window opens.
struct Outputs {
    zb::Trace trace;
    std::unique_ptr<zb::DumpSink> dumps;
    std::unique_ptr<zb::WavSink> wav;
    std::unique_ptr<zb::VideoRecorder> recorder;
    std::unique_ptr<RecordingSink> video;
    std::string failure;  // why one could not be made ("" when all were)

    // `virtual_time`: the sound is made on the show's thread, which may wait for the WAV
    // file's writer (a window's audio thread never waits).
    bool Make(const zb::OutputOptions& o, bool virtual_time) {
        std::string error;
        zb::RecordOptions record{.path = o.record_file, .codec = o.record_codec};
        record.quality = o.record_quality;
        // Without the encoder nothing is written at all.
        if (!o.record_file.empty() && zb::FindExecutable(record.ffmpeg).empty()) {
            failure = "cannot record: " + record.ffmpeg + " not found (install the ffmpeg package)";
            return false;
        }
        if (!o.trace_file.empty() && !zb::OpenTrace(trace, o.trace_file, error)) {
            failure = error;
            return false;
        }
        if (!o.dump_dir.empty()) {
            std::error_code ec;
            std::filesystem::create_directories(zb::os::PathOf(o.dump_dir), ec);
            if (ec) {
                failure = "cannot write " + zb::Printable(o.dump_dir) + ": " + ec.message();
                return false;
            }
            dumps = std::make_unique<zb::DumpSink>(o.dump_dir, o.dump_ranges);
            dumps->SetDisplayFrames(o.display_frames);
        }
        if (!o.wav_file.empty()) {
            zb::WavSink::Options wav_options;
            wav_options.wait_for_room = virtual_time;
            wav = zb::WavSink::Create(o.wav_file, std::move(wav_options));
            if (!wav) return false;  // reported already
        }
        if (!o.record_file.empty()) {
            recorder = zb::VideoRecorder::Start(record, error);
            if (!recorder) {
                failure = error;
                return false;
            }
            video = std::make_unique<RecordingSink>(*recorder);
        }
        return true;
    }
};

// The session's options from the command line's: the run, its PC and its outputs.
zb::SessionOptions SessionFor(zb::Options& o, Outputs& out) {
    zb::SessionOptions s;
    s.clock_ms = o.run.clock_ms;
    s.seed = o.run.seed;
    s.keys = std::move(o.run.keys);
    s.start = o.run.start;
    s.machine.has_fpu = !o.run.no_coprocessor;
    s.machine.profile = o.run.machine;
    s.machine.heap_bytes = o.run.heap_bytes;
    s.machine.text_rows = o.run.text_rows;
    s.machine.data = [dir = o.run.data_dir] {
        std::error_code ec;
        const auto cwd = std::filesystem::current_path(ec);
        return zb::ResolveDataSource(
            dir.empty() ? std::nullopt : std::optional<std::filesystem::path>(zb::os::PathOf(dir)),
            cwd);
    };
    if (!o.outputs.trace_file.empty()) s.trace = &out.trace;
    s.trace_frames = o.outputs.trace_frames;
    s.trace_display_frames = o.outputs.display_frames;
    if (out.dumps) s.sinks.push_back(out.dumps.get());
    if (out.video) s.sinks.push_back(out.video.get());
    s.trace_frame_count = out.video != nullptr;  // a video has one frame each
    if (out.wav) {
        s.sound_tap = out.wav.get();
        s.outputs.push_back(out.wav.get());
    }
    if (zb::VideoRecorder* rec = out.recorder.get()) {
        // The recording begins at the start point: with the display frame in progress there,
        // the sound where the music has got to.
        if (!s.start.Reached()) rec->WaitForBegin();
        s.at_start = [rec](const zb::Machine& m) { rec->Begin(m.frame_base); };
    }
    s.save_screenshot = [](const zb::Picture& pic, const std::string& dir) {
        const std::tm local = zb::os::LocalTime(std::time(nullptr));
        std::error_code ec;
        const std::filesystem::path folder = zb::os::PathOf(dir);
        std::filesystem::create_directories(folder, ec);  // the pictures folder may not be there
        const zb::ScreenshotFiles files = zb::SaveScreenshot(pic, folder, local);
        return zb::ScreenshotSaved{.path = zb::os::Utf8Of(files.raw), .error = files.error};
    };
    s.screenshot_dir =
        o.window.screenshot_dir.empty() ? zb::PicturesFolder(std::getenv) : o.window.screenshot_dir;
    // Without --keys, a recording's menus take the defaults (no viewer answers them).
    s.default_keys_when_none_left = !o.outputs.record_file.empty();
    s.save_run_path = o.run.save_run_file;
    s.version = ZEMBROLA_VERSION;
    return s;
}

// The window's settings file (zembrola.conf), unless the run is not a viewer's: --headless,
// --record, --replay and --no-config neither read nor write it. Its fullscreen and size count
// where the command line says nothing, its menus where --keys is not given.
std::unique_ptr<zb::SettingsKeeper> ReadSettings(zb::Options& o) {
    if (o.run.headless || !o.outputs.record_file.empty() || !o.run.replay_file.empty() ||
        o.window.no_config) {
        return nullptr;
    }
    auto keeper =
        std::make_unique<zb::SettingsKeeper>(zb::SettingsFile(zb::ConfigFolder(std::getenv)));
    const zb::Settings& file = keeper->Read();
    if (file.fullscreen && *file.fullscreen) o.window.fullscreen = true;
    if (o.window.scale == 0 && file.scale) o.window.scale = *file.scale;
    zb::KeyScript& keys = o.run.keys;
    if (file.menus && keys.initial.empty() && keys.timed.empty()) keys.initial = *file.menus;
    return keeper;
}

// The front end: a recording and --headless run on virtual time, without a window.
// `display_lost`: the window's X server has gone (see SdlHostOptions).
std::unique_ptr<zb::Frontend> FrontendFor(const zb::Options& o, Outputs& out,
                                          std::function<void(const std::string&)> display_lost) {
    if (o.run.headless || out.recorder) {
        // A WAV file alone takes the sound headless: the music is mixed on a second processor
        // while the show runs (the recorder's track takes its samples in step with the frames).
        const bool beside = !out.recorder && out.wav && zb::os::UsableCpus() >= 2;
        auto device = zb::MakeHeadlessAudioDevice(beside ? zb::HeadlessRender::OnWorker
                                                         : zb::HeadlessRender::InStep);
        zb::HeadlessAudioDevice* held = device.get();
        std::unique_ptr<zb::AudioDevice> audio = std::move(device);
        if (out.recorder) audio = out.recorder->WrapAudio(std::move(audio));
        return std::make_unique<zb::HeadlessFrontend>(std::move(audio), held);
    }
    zb::SdlHostOptions window;
    window.fullscreen = o.window.fullscreen;
    window.scale = o.window.scale;
    window.stats = o.window.stats;
    window.vsync = o.window.vsync;
    window.display_lost = std::move(display_lost);
    return zb::MakeSdlHost(window);
}

// After the show: the recording and the saved run are finished, the trace closed; a failed
// output makes a good end a failure (code 1), a signal meanwhile still counts.
int Finish(zb::Session& session, const zb::Options& o, Outputs& out, int code, bool stdout_closed) {
    std::string error;
    if (out.recorder) {
        const bool interrupted = code == 128 + zb::os::kInterrupt ||
                                 code == 128 + zb::os::kTerminate ||
                                 code == 128 + zb::os::kHangUp || zb::gInterruptRequested != 0;
        if (out.recorder->Finish(interrupted, error)) {
            std::fprintf(stderr, "zembrola: recorded %llu frames (%llu retraces) to %s\n",
                         static_cast<unsigned long long>(out.recorder->Frames()),
                         static_cast<unsigned long long>(session.machine().retraces),
                         zb::Printable(o.outputs.record_file).c_str());
        } else if (session.StartReached()) {  // else nothing was asked of it, as said already
            session.OutputFailed("cannot write " + zb::Printable(o.outputs.record_file) + ": " +
                                 error);
        }
    }
    if (!o.run.save_run_file.empty()) {
        // Written only when --replay can read it back, and never over a good file with a cut one.
        const std::string why =
            zb::WriteSavedRun(o.run.save_run_file, session.Saved(), ZEMBROLA_VERSION);
        if (!why.empty())
            session.OutputFailed("cannot write " + zb::Printable(o.run.save_run_file) + ": " + why);
    }
    zb::CloseTrace(out.trace);
    if (const int sig = zb::gInterruptRequested; sig != 0 && code == 0) code = 128 + sig;
    const zb::Machine& m = session.machine();
    // As a DOS program leaves its last screen in the console, the final text screen goes to
    // standard output (the window is gone by now); lost, it is a failed output.
    if (const std::string why = WriteStdout(zb::TextScreenLines(m), stdout_closed); !why.empty())
        session.OutputFailed("cannot write standard output: " + why);
    const std::string& failed = session.OutputError();
    if (!failed.empty()) {
        std::fprintf(stderr, "zembrola: %s\n", failed.c_str());
        if (code == 0) code = 1;
    } else if (code == 1 && m.dos.source && !session.NothingShown()) {
        // A failure the show reports names where its data came from.
        std::fprintf(stderr, "zembrola: data directory: %s\n",
                     zb::Printable(m.dos.source->Describe()).c_str());
    }
    return code;
}

// The window's settings file: the run starts with its volume and mute, and every change the
// viewer makes is written back.
void KeepSettings(zb::SettingsKeeper& settings, const zb::Frontend& front,
                  zb::SessionOptions& run) {
    const zb::Settings& file = settings.Read();
    run.volume_percent = file.volume_percent.value_or(100);
    run.muted = file.muted.value_or(false);
    settings.Began({.volume_percent = run.volume_percent,
                    .muted = run.muted,
                    .fullscreen = front.Fullscreen(),
                    .window_scale = front.WindowScale()});
    run.settings_changed = [&settings](const zb::ViewerSettings& now) { settings.Changed(now); };
}

int Main(int argc, char** argv) {
    const bool stdout_closed = zb::os::PrepareStandardStreams();
    const std::vector<std::string> args = zb::os::Arguments(argc, argv);
    auto parsed = zb::ParseOptions(args, {.program = zb::Program::CommandLine,
                                          .version = VersionLine,
                                          .local_time_ms = zb::LocalTimeOfDayMs});
    if (const auto* exit = std::get_if<zb::EarlyExit>(&parsed)) {
        if (!exit->to_stdout) {
            std::fputs(exit->text.c_str(), stderr);
            return exit->code;
        }
        if (const std::string why = WriteStdout(exit->text, stdout_closed); !why.empty()) {
            std::fprintf(stderr, "zembrola: cannot write standard output: %s\n", why.c_str());
            return 1;
        }
        return exit->code;
    }
    zb::Options& options = std::get<zb::Options>(parsed);
    // Ctrl+C, SIGTERM and SIGHUP (and the console closed, a logoff or a shutdown on Windows)
    // stop the show cleanly at the next event pump, with exit code 128 + the signal's number;
    // outputs are finished and temporary files removed.
    zb::os::InstallInterruptHandlers(zb::OnInterruptSignal);
    Outputs outputs;
    const bool virtual_time = options.run.headless || !options.outputs.record_file.empty();
    if (!outputs.Make(options.outputs, virtual_time)) {
        if (!outputs.failure.empty())
            std::fprintf(stderr, "zembrola: %s\n", outputs.failure.c_str());
        return 1;
    }
    zb::InstallOpenMptBridge();
    const std::unique_ptr<zb::SettingsKeeper> settings = ReadSettings(options);
    // The X server gone mid-show: Xlib ends the program from inside its handler, so the run
    // stops there as after a failed output (trace, sinks and saved run finished, one message,
    // code 1), without touching the window.
    zb::Session* running = nullptr;
    const auto display_lost = [&](const std::string& why) {
        if (!running) {
            std::fprintf(stderr, "zembrola: %s\n", why.c_str());
            std::_Exit(1);
        }
        running->StopAtOnce(1);
        running->OutputFailed(why);
        std::_Exit(Finish(*running, options, outputs, 1, stdout_closed));
    };
    std::unique_ptr<zb::Frontend> front = FrontendFor(options, outputs, display_lost);
    if (!front) return 1;
    zb::SessionOptions run = SessionFor(options, outputs);
    run.hold_end_screen = front->RealTime();       // the window keeps the last screen up a while
    run.compare_with_instant = front->RealTime();  // the window's overlay
    if (settings) KeepSettings(*settings, *front, run);
    zb::Session session(*front, std::move(run));
    running = &session;
    const int code = session.Run();
    front.reset();  // the window closes (its --stats report) before the outputs are finished
    if (options.window.stats) std::fputs(session.SceneReport().c_str(), stderr);
    return Finish(session, options, outputs, code, stdout_closed);
}

}  // namespace

// Memory the system cannot give ends the program as the emulated PC's heap does, with code 203
// (the session stops the show cleanly when it runs out during the run).
int main(int argc, char** argv) {
    try {
        return Main(argc, argv);
    } catch (const std::bad_alloc&) {
        std::fputs("zembrola: out of memory\n", stderr);
        return zb::kOutOfMemoryExit;
    }
}
