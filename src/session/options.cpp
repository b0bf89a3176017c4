#include "session/options.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <sstream>
#include <string_view>
#include <vector>

#include "os/os.h"
#include "platform/printable.h"
#include "session/cmdline.h"
#include "session/commands.h"
#include "session/saved_run.h"

namespace zb {

namespace {

// The exit codes, as --help lists them.
constexpr const char* kExitCodes =
    "Exit codes:\n"
    "  0            done\n"
    "  1            a failure the show reports (sound set-up, an output that could not be\n"
    "               written, ffmpeg missing, a start point never reached)\n"
    "  2            usage error, or no more scripted keys\n"
    "  129/130/143  interrupted (SIGHUP/SIGINT/SIGTERM)\n"
    "  203          out of memory\n"
    "  255          no coprocessor";

// The groups of --help, in this order.
constexpr const char* kInfoGroup = "Options";
constexpr const char* kRunGroup = "Run";
constexpr const char* kOutputGroup = "Outputs";
constexpr const char* kWindowGroup = "Window";
// Test configurations: listed in no --help, but named in CLI11's messages (a hidden option,
// one in group "", would have no name there).
constexpr const char* kTestGroup = "Test configurations";

// The options the page has; every other one is refused there.
constexpr std::string_view kPageOptions[] = {
    "--help",  "--version", "--headless", "--keys",         "--seed",
    "--clock", "--machine", "--start-at", "--trace-frames", "--runs"};

// Under the outputs in --help: how a recording is made, and why the window makes none.
std::string RecordingNote() {
    return std::string(
               "  A recording is made on virtual time, frame for frame, as fast as the\n"
               "  processor allows; the window cannot record what it shows (its frames follow\n"
               "  the wall clock). To record a run watched in the window, save it (--save-run,\n"
               "  or the save-run command), then record it: --record FILE --replay RUN.\n"
               "  Without --keys the sound menus of a recording take ") +
           std::string(StartPoint::kDefaultKeys) +
           ". An existing FILE\n"
           "  is kept unless --force is given.\n";
}

// --help: the groups one blank line apart, the first ("Options", where help2man begins the
// manual page's OPTIONS) after the usage line; the test configurations are left out.
class HelpFormatter final : public CLI::Formatter {
  public:
    std::string make_group(std::string group, bool is_positional,
                           std::vector<const CLI::Option*> opts) const override {
        if (group == kTestGroup) return {};
        std::string text = CLI::Formatter::make_group(group, is_positional, std::move(opts));
        if (group != kInfoGroup && !text.empty() && text.front() == '\n') text.erase(0, 1);
        if (group == kOutputGroup) text += "\n" + RecordingNote();
        return text;
    }
};

// Refuses an empty value: an option given with "" is a mistake, not "not given".
const CLI::Validator kNotEmpty(
    [](std::string& value) { return value.empty() ? std::string("empty value") : std::string(); },
    "", "not empty");

// Why `path` cannot be created or replaced as a file ("" when it can): an existing file that
// may be written, or a new name in a folder that exists and may be written. A name the system
// cannot look up (too long, a loop of links) says why.
std::string WhyNotWritable(const std::filesystem::path& path) {
    std::error_code ec;
    const auto status = std::filesystem::status(path, ec);
    if (std::filesystem::exists(status)) {
        if (std::filesystem::is_directory(status)) return std::strerror(EISDIR);
        const int e = os::WriteAccess(path, false);
        return e == 0 ? "" : std::strerror(e);
    }
    if (ec && status.type() != std::filesystem::file_type::not_found) return ec.message();
    const auto parent = path.has_parent_path() ? path.parent_path() : std::filesystem::path(".");
    const auto parent_status = std::filesystem::status(parent, ec);
    if (ec && parent_status.type() != std::filesystem::file_type::not_found) return ec.message();
    if (!std::filesystem::is_directory(parent_status)) return std::strerror(ENOENT);
    const int e = os::WriteAccess(parent, true);
    return e == 0 ? "" : std::strerror(e);
}

// What a file name stands for, to tell two names of one file: its device and inode when it
// exists, and its absolute path with the links of its existing part resolved (made lexically
// normal only, when that cannot be had).
struct FileIdentity {
    bool exists = false;
    bool device = false;  // a character device: written in place, nothing of it is replaced
    os::FileIdentity file;
    std::filesystem::path resolved;
};

FileIdentity IdentityOf(const std::string& name) {
    FileIdentity id;
    if (os::IdentifyFile(name, id.file)) {
        id.exists = true;
        id.device = id.file.character_device;
    }
    // Absolute first: a name none of whose folders exists comes back from weakly_canonical as
    // given. In a current folder that is gone, names are compared as written.
    std::error_code ec;
    const auto absolute = std::filesystem::absolute(os::PathOf(name), ec);
    if (!ec) id.resolved = std::filesystem::weakly_canonical(absolute, ec);
    if (ec) id.resolved = (absolute.empty() ? os::PathOf(name) : absolute).lexically_normal();
    if (!id.resolved.empty() && !id.resolved.has_filename())
        id.resolved = id.resolved.parent_path();  // "d/" is "d"
    return id;
}

bool SameFile(const FileIdentity& a, const FileIdentity& b) {
    if (a.exists && b.exists)
        return a.file.device == b.file.device && a.file.number == b.file.number;
    return !a.exists && !b.exists && a.resolved == b.resolved;
}

// Whether `file` lies inside the folder `dir` (at any depth).
bool Inside(const FileIdentity& file, const FileIdentity& dir) {
    if (file.resolved.is_absolute() != dir.resolved.is_absolute()) return false;
    const auto rel = file.resolved.lexically_relative(dir.resolved);
    return !rel.empty() && *rel.begin() != ".." && rel != ".";
}

// The scene names for --help, on indented lines of at most 80 columns.
std::string SceneList() {
    std::string text, line = "   ";
    for (std::string_view name : StartPoint::SceneNames()) {
        if (line.size() + 1 + name.size() > 80) {
            text += line + "\n";
            line = "   ";
        }
        line += " ";
        line += name;
    }
    return text + line + "\n";
}

// The machine profiles for --help, and what --stats counts on them.
std::string MachinesHelp() {
    std::string text =
        "Machines (--machine NAME): how long the show's work takes, so what a viewer\n"
        "of the time saw (loads that stand on screen, retraces missed on a slow PC):\n";
    for (const MachineProfile& p : MachineProfiles()) {
        std::string name(p.name);
        name.resize(std::max<size_t>(name.size(), 9), ' ');
        text += "  " + name + std::string(p.description) + "\n";
    }
    return text + "The default, " + std::string(kDefaultMachine) +
           ", is the typical PC of the show's time. A saved run or a\n"
           "page link that names no machine runs on instant, as every run did before\n"
           "machines had costs. --stats prints each scene's length in seconds of\n"
           "machine time and in display frames, and its missed retraces: display\n"
           "frames that ended while no retrace wait was in progress, in a scene that\n"
           "waits for retraces (\"-\" for one that never does).\n\n";
}

std::string HelpFooter() {
    return std::string(
               "Window keys (never passed to the show; the page takes the second\n"
               "binding of each, and Pause, Ctrl+F2 and Ctrl+F3):\n") +
           CommandKeysHelp() +
           std::string(
               "\n"
               "Keys (--keys): K is typed at start, @N:K pressed when retrace N begins,\n"
               "@N+D:K at the first event pump at least D dots (1/25175 ms) after\n"
               "retrace N began, however many retraces pass (N from 0, power-on).\n"
               "K is a printable character, esc enter space tab backspace up down\n"
               "left right f1..f12, or #XXXX (a BIOS key word in hex: scan code,\n"
               "character). In the window, scripted keys are pressed at their points\n"
               "and live keys are added.\n\n"
               "Saved runs (--save-run, --replay): a text file, one option a line\n"
               "(--seed N, --clock HH:MM:SS.mmm, --keys LIST; '#' lines are comments)\n"
               "with the seed, the start clock and every key where it landed; a\n"
               "replay gives the same frames in any backend.\n\n") +
           MachinesHelp() +
           "Starting later (--start-at N|SCENE):\n"
           "  Up to the start of WaitRetrace call N, or of the first one after scene SCENE\n"
           "  begins, the show runs at full speed, unseen and unheard; from that frame on\n"
           "  it is shown, traced, dumped and recorded as usual, the music from where it\n"
           "  has got to. The sound menus on the way take the --keys, then " +
           std::string(StartPoint::kDefaultKeys) +
           "\n"
           "  (Gravis Ultrasound, auto-detected: the best sound), then 1. A start point the\n"
           "  show never reaches ends the run with a message. Scenes (any case):\n" +
           SceneList() + "\n" + kExitCodes +
           "\n\nExamples:\n"
           "  zembrola                                  the show in a window\n"
           "  zembrola --headless --keys 5,x,x,x --seed 1 --trace show.log\n"
           "  zembrola --keys 5,x,x,x --record show.mp4\n"
           "  zembrola --start-at WobbleScene         the window from the wobble on\n"
           "  zembrola --headless --machine 386dx --keys 5,x,x,x --stats\n"
           "  zembrola --save-run my.run                then: zembrola --replay my.run";
}

// The command line as given: a value option's text, or nullopt when it was not given.
struct Given {
    std::optional<std::string> data, keys, trace, dump, dump_range, frames, wav, record,
        record_codec, record_quality, start_at, seed, clock, machine, save_run, replay,
        screenshot_dir;
    bool headless = false, trace_frames = false, force = false;
    bool fullscreen = false, stats = false, vsync = false, no_config = false;
    int scale = 0;
    bool no_coprocessor = false;
    uint32_t heap_bytes = kDefaultHeapBytes;
    int rows = 25;
    int runs = 1;
    // Every option given, in the order given ("--seed").
    std::vector<std::string> names;
};

// The parser of the command line; the values land in `given`.
std::unique_ptr<CLI::App> MakeApp(Given& given, const ProgramInfo& info) {
    auto app = std::make_unique<CLI::App>("zembrola - a 1990s VGA demo, running on an emulated PC",
                                          "zembrola");
    app->formatter(std::make_shared<HelpFormatter>());
    // Flags take no value: "--help=foo" is refused (ParseOptions refuses "-hfoo").
    app->option_defaults()->disable_flag_override();
    app->set_help_flag("-h,--help", "Print this help message and exit")
        ->disable_flag_override()
        ->group(kInfoGroup);
    std::function<std::string()> version = info.version;
    if (!version) version = [] { return std::string("zembrola"); };
    app->set_version_flag("--version", version)->disable_flag_override()->group(kInfoGroup);
    app->footer(HelpFooter());

    const auto value = [&](const char* name, std::optional<std::string>& to, const char* type,
                           const char* group, const std::string& help) {
        return app
            ->add_option_function<std::string>(
                name, [&to](const std::string& text) { to = text; }, help)
            ->type_name(type)
            ->group(group);
    };
    const auto flag = [&](const char* name, bool& to, const char* group, const char* help) {
        return app->add_flag(name, to, help)->group(group);
    };

    value("--data", given.data, "DIR", kRunGroup,
          "Data directory (default: ./ when it holds kvor.GDM and stuff/, else the built-in "
          "pack)");
    flag("--headless", given.headless, kRunGroup,
         "No window and no audio device; virtual time, as fast as the CPU allows");
    value("--keys", given.keys, "LIST", kRunGroup,
          "Scripted keys: K typed at start, @N:K pressed at retrace N, @N+D:K D dots after "
          "retrace N began (comma-separated; see below)");
    value("--seed", given.seed, "N", kRunGroup,
          "Seed of the dot-cloud generator, 0 to 4294967295 (default: time of day)");
    value("--clock", given.clock, "HH:MM:SS", kRunGroup,
          "Time of day at start, HH:MM:SS or HH:MM:SS.mmm (default: the local time)");
    {
        std::string names;
        for (const MachineProfile& p : MachineProfiles()) {
            names += (names.empty() ? "" : ", ") + std::string(p.name);
        }
        value("--machine", given.machine, "NAME", kRunGroup,
              "The period PC the show runs on: " + names +
                  " (default: " + std::string(kDefaultMachine) + "; see below)");
    }
    value("--start-at", given.start_at, "N|SCENE", kRunGroup,
          "Show the run from WaitRetrace call N (from 1), or from scene SCENE (see below)");
    value("--save-run", given.save_run, "FILE", kRunGroup,
          "At exit, write the seed, start clock and keys of the run to FILE");
    value("--replay", given.replay, "FILE", kRunGroup,
          "Run the show again from a --save-run FILE (its options may not be given as well)");

    value("--trace", given.trace, "FILE", kOutputGroup, "Write the event log to FILE");
    flag("--trace-frames", given.trace_frames, kOutputGroup,
         "Add a 'frame HASH' trace line for every retrace (with --trace)");
    value("--dump", given.dump, "DIR", kOutputGroup, "Write every display frame as DIR/NNNNNN.png");
    value("--dump-range", given.dump_range, "LIST", kOutputGroup,
          "Dump only these frames: A-B ranges or N, comma-separated (with --dump)");
    value("--frames", given.frames, "WHICH", kOutputGroup,
          "Which frames --trace-frames hashes and --dump writes: retrace (default: those a "
          "retrace wait ends) or display (also those that pass while the program works: "
          "'N display R+K HASH' lines, RRRRRR+K.png files, K from 1 after retrace frame R)");
    value("--wav", given.wav, "FILE", kOutputGroup, "Write the music as mixed to a WAV file");
    value("--record", given.record, "FILE", kOutputGroup,
          "Render the show with its music to a new video file (ffmpeg; see below)");
    value("--record-codec", given.record_codec, "CODEC", kOutputGroup,
          "Video codec of --record: h264 (default) or ffv1 (lossless, .mkv only)");
    value("--record-quality", given.record_quality, "NAME", kOutputGroup,
          "H.264 settings of --record: standard (default), fast or small");
    flag("--force", given.force, kOutputGroup,
         "--record may replace an existing file (the other outputs always do)");
    flag("--stats", given.stats, kOutputGroup,
         "At exit, print each scene's length and missed retraces (see below); the window adds "
         "its pacing");

    flag("--fullscreen", given.fullscreen, kWindowGroup, "Start in fullscreen (Alt+Enter toggles)");
    app->add_option("--scale", given.scale,
                    "Initial window size as a multiple of 320x240 (1 to 16)")
        ->type_name("N")
        ->group(kWindowGroup)
        ->check(CLI::Range(1, 16).description(""));  // no "INT in [1 - 16]" in --help
    flag("--vsync", given.vsync, kWindowGroup,
         "Present in step with the display (variable-refresh screens)");
    value("--screenshot-dir", given.screenshot_dir, "DIR", kWindowGroup,
          "Where screenshots go (default: the pictures folder, ~/Pictures)");
    flag("--no-config", given.no_config, kWindowGroup,
         "Do not read or write ~/.config/zembrola/zembrola.conf");

    app->add_flag("--no-coprocessor", given.no_coprocessor)->group(kTestGroup);
    app->add_option("--heap", given.heap_bytes)->group(kTestGroup);
    app->add_option("--rows", given.rows)->group(kTestGroup)->check(CLI::IsMember({25, 50}));
    app->add_option("--runs", given.runs)->group(kTestGroup)->check(CLI::Range(1, 100));

    for (CLI::Option* opt : app->get_options()) {
        if (opt->get_type_size() != 0) opt->check(kNotEmpty);
    }
    return app;
}

EarlyExit Usage(const std::string& why) {
    return {.code = 2, .text = "zembrola: " + why + "\n", .to_stdout = false};
}

// Two outputs that would write one file (or an output inside the dump folder, or over the run
// being replayed) destroy each other: why, naming both options, or "".
std::string SharedOutput(const Options& o) {
    struct Named {
        const char* option;
        const std::string* name;
        FileIdentity id;
    };
    // The dump folder last: every file output is also checked against the files inside it.
    std::vector<Named> outputs;
    for (const auto& [option, name] :
         {std::pair{"--trace", &o.outputs.trace_file}, std::pair{"--wav", &o.outputs.wav_file},
          std::pair{"--record", &o.outputs.record_file},
          std::pair{"--save-run", &o.run.save_run_file},
          std::pair{"--dump", &o.outputs.dump_dir}}) {
        if (!name->empty()) outputs.push_back({option, name, IdentityOf(*name)});
    }
    const auto quoted = [](const Named& n) {
        return std::string(n.option) + " " + Printable(*n.name);
    };
    for (size_t i = 0; i < outputs.size(); ++i) {
        for (size_t j = i + 1; j < outputs.size(); ++j) {
            const Named &a = outputs[i], &b = outputs[j];
            if (SameFile(a.id, b.id) && !(a.id.device && b.id.device))
                return quoted(a) + " and " + quoted(b) + " name the same file";
            if (std::string_view(b.option) == "--dump" && Inside(a.id, b.id))
                return quoted(a) + " is inside the folder of " + quoted(b);
        }
    }
    // A saved run may be written back over the one replayed; any other output would destroy it.
    if (!o.run.replay_file.empty()) {
        const Named replay{"--replay", &o.run.replay_file, IdentityOf(o.run.replay_file)};
        for (const Named& out : outputs) {
            if (std::string_view(out.option) != "--save-run" && SameFile(out.id, replay.id))
                return quoted(out) + " would write over " + quoted(replay);
        }
    }
    return {};
}

bool Has(const Given& g, std::string_view name) {
    return std::find(g.names.begin(), g.names.end(), name) != g.names.end();
}

// Every check of the values and their combinations, in the order a run would meet them;
// usage errors (code 2) before outputs that cannot be written (code 1).
std::variant<Options, EarlyExit> Validate(const Given& g, const ProgramInfo& info) {
    if (info.program == Program::Page) {
        for (const std::string& name : g.names) {
            if (std::find(std::begin(kPageOptions), std::end(kPageOptions), name) ==
                std::end(kPageOptions)) {
                return Usage(name + " is not available on the page");
            }
        }
    }
    Options o;
    RunOptions& run = o.run;
    OutputOptions& out = o.outputs;
    std::string error;

    std::optional<SavedRun> replay;
    if (g.replay) {
        run.replay_file = *g.replay;
        replay = ReadSavedRun(*g.replay, error);
        if (!replay) return Usage(error);
        const std::pair<const char*, bool> in_file[] = {{"--seed", replay->seed.has_value()},
                                                        {"--clock", replay->clock_ms.has_value()},
                                                        {"--machine", replay->machine.has_value()},
                                                        {"--keys", replay->keys.has_value()}};
        for (const auto& [name, given] : in_file) {
            if (given && Has(g, name)) {
                return Usage(std::string(name) + " is given by --replay " + Printable(*g.replay) +
                             " as well");
            }
        }
    }
    if (replay && replay->keys) {
        run.keys = *replay->keys;
    } else if (g.keys) {
        auto script = ParseKeyScript(*g.keys, error);
        if (!script) return Usage(error);
        run.keys = std::move(*script);
    }
    if (g.start_at) {
        auto parsed = StartPoint::Parse(*g.start_at, error);
        if (!parsed) return Usage(error);
        run.start = *parsed;
    }
    if (g.dump_range) {
        if (!ParseFrameRanges(*g.dump_range, out.dump_ranges))
            return Usage("bad --dump-range: " + Printable(*g.dump_range));
        if (!g.dump) return Usage("--dump-range needs --dump DIR");
    }
    if (g.clock) {
        if (!ParseClock(*g.clock, run.clock_ms)) {
            return Usage("bad --clock (HH:MM:SS or HH:MM:SS.mmm, two digits each): " +
                         Printable(*g.clock));
        }
        run.clock_given = true;
    }
    if (replay && replay->clock_ms) {
        run.clock_ms = *replay->clock_ms;
        run.clock_given = true;
    }
    if (!run.clock_given) run.clock_ms = info.local_time_ms ? info.local_time_ms() : 0;
    if (replay) run.seed = replay->seed;
    // A saved run names its machine; one saved before machines had costs ran on `instant`.
    std::string machine(replay ? replay->machine.value_or(std::string(kInstantMachine))
                               : std::string(kDefaultMachine));
    if (g.machine) machine = *g.machine;
    run.machine = FindMachineProfile(machine);
    if (!run.machine) {
        std::string names;
        for (const MachineProfile& p : MachineProfiles()) {
            names += (names.empty() ? "" : ", ") + std::string(p.name);
        }
        return Usage("bad --machine (one of " + names + "): " + Printable(machine));
    }
    if (g.seed) {
        uint32_t value = 0;
        if (!ParseSeed(*g.seed, value))
            return Usage("bad --seed (a number 0 to 4294967295): " + Printable(*g.seed));
        run.seed = value;
    }
    // Options of the window do nothing without one: refused rather than ignored.
    if (g.headless || g.record) {
        for (const char* name :
             {"--fullscreen", "--scale", "--vsync", "--screenshot-dir", "--no-config"}) {
            if (Has(g, name)) {
                return Usage(std::string(name) + " needs the window (not with " +
                             (g.headless ? "--headless" : "--record") + ")");
            }
        }
    }
    // Runs after the first are for measuring the headless page.
    if (Has(g, "--runs")) {
        if (info.program != Program::Page) return Usage("--runs is the page's (runs=N)");
        if (!g.headless) return Usage("--runs needs --headless");
    }
    // The page writes its trace onto itself; the command line needs a file for it.
    if (g.trace_frames && !g.trace && info.program == Program::CommandLine)
        return Usage("--trace-frames needs --trace FILE");
    if (g.frames && *g.frames != "retrace" && *g.frames != "display")
        return Usage("bad --frames (retrace or display): " + Printable(*g.frames));
    if (g.frames && !g.trace_frames && !g.dump)
        return Usage("--frames needs --trace-frames or --dump DIR");
    if (g.record_codec && !g.record) return Usage("--record-codec needs --record FILE");
    if (g.force && !g.record) return Usage("--force needs --record FILE");
    if (g.record_quality && !g.record) return Usage("--record-quality needs --record FILE");
    if (g.record) {
        RecordOptions record{.path = *g.record};
        if (g.record_codec && !ParseRecordCodec(*g.record_codec, record.codec))
            return Usage("unknown --record-codec: " + Printable(*g.record_codec));
        if (g.record_quality) {
            if (!ParseRecordQuality(*g.record_quality, record.quality))
                return Usage("unknown --record-quality: " + Printable(*g.record_quality));
            if (record.codec != RecordCodec::H264)
                return Usage("--record-quality needs --record-codec h264");
        }
        if (const std::string why = CheckRecordOptions(record); !why.empty()) return Usage(why);
        out.record_codec = record.codec;
        out.record_quality = record.quality;
        // A video takes long to make again: it is not replaced unless asked for.
        std::error_code ec;
        const auto status = std::filesystem::symlink_status(os::PathOf(*g.record), ec);
        if (!g.force && std::filesystem::exists(status) &&
            !std::filesystem::is_directory(std::filesystem::status(os::PathOf(*g.record), ec))) {
            return Usage("--record: " + *g.record + " exists (--force replaces it)");
        }
    }
    if (g.data) {
        std::error_code ec;
        const auto status = std::filesystem::status(os::PathOf(*g.data), ec);
        if (ec && status.type() != std::filesystem::file_type::not_found)
            return Usage("bad --data " + Printable(*g.data) + ": " + ec.message());
        if (!std::filesystem::is_directory(status))
            return Usage("data directory not found: " + Printable(*g.data));
    }

    run.data_dir = g.data.value_or("");
    run.headless = g.headless;
    run.save_run_file = g.save_run.value_or("");
    run.heap_bytes = g.heap_bytes;
    run.no_coprocessor = g.no_coprocessor;
    run.text_rows = g.rows;
    run.runs = g.runs;
    out.trace_file = g.trace.value_or("");
    out.trace_frames = g.trace_frames;
    out.display_frames = g.frames == "display";
    out.dump_dir = g.dump.value_or("");
    out.wav_file = g.wav.value_or("");
    out.record_file = g.record.value_or("");
    out.force = g.force;
    o.window.fullscreen = g.fullscreen;
    o.window.scale = g.scale;
    o.window.stats = g.stats;
    o.window.vsync = g.vsync;
    o.window.no_config = g.no_config;
    o.window.screenshot_dir = g.screenshot_dir.value_or("");

    if (const std::string why = SharedOutput(o); !why.empty()) return Usage(why);

    // An output that cannot be written is the failure of code 1, found before the show (and
    // before a window opens). The dump folder is made by the program, after these checks.
    for (const std::string* file :
         {&out.trace_file, &out.wav_file, &out.record_file, &run.save_run_file}) {
        if (file->empty()) continue;
        if (const std::string why = WhyNotWritable(os::PathOf(*file)); !why.empty())
            return EarlyExit{
                .code = 1,
                .text = "zembrola: cannot write " + Printable(*file) + ": " + why + "\n"};
    }
    return o;
}

}  // namespace

std::variant<Options, EarlyExit> ParseOptions(std::span<const std::string> args,
                                              const ProgramInfo& info) {
    Given given;
    const auto app = MakeApp(given, info);
    std::vector<const char*> argv = {"zembrola"};
    for (const std::string& arg : args) {
        // CLI11 reads "-headless" as -h (help) and drops the rest: a long option with one dash
        // is refused instead.
        if (arg.size() > 2 && arg.starts_with("-h")) {
            std::string text =
                "zembrola: unknown option " + Printable(arg) + " (long options begin with --)\n";
            if (info.program == Program::CommandLine) text += "Run with --help for the options.\n";
            return EarlyExit{.code = 2, .text = text};
        }
        argv.push_back(arg.c_str());
    }
    try {
        app->parse(static_cast<int>(argv.size()), argv.data());
    } catch (const CLI::ParseError& e) {
        std::ostringstream out, err;
        const int code = app->exit(e, out, err);
        // --help and --version end here with 0; every refused command line is a usage error.
        if (code == 0) return EarlyExit{.code = 0, .text = out.str(), .to_stdout = true};
        // CLI11 names a flag given a value without its dashes.
        std::string what = e.what();
        constexpr std::string_view kOverride = " was given a disallowed flag override";
        if (what.ends_with(kOverride))
            what = "--" + what.substr(0, what.size() - kOverride.size()) + " takes no value";
        std::string text = "zembrola: " + Printable(what) + "\n";
        if (info.program == Program::CommandLine) text += "Run with --help for the options.\n";
        return EarlyExit{.code = 2, .text = text};
    }
    for (const CLI::Option* opt : app->parse_order()) {
        const std::string name = opt->get_name();
        if (std::find(given.names.begin(), given.names.end(), name) == given.names.end())
            given.names.push_back(name);
    }
    return Validate(given, info);
}

}  // namespace zb
