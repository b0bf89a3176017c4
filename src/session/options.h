// The options of a run, one parser for both programs: the command line's and the page's (whose
// URL parameters become the same arguments). ParseOptions reads the arguments, checks every
// value and every combination, and resolves what the run starts from (a saved run's values,
// the clock, the keys), or says how the program ends instead: --help and --version (code 0,
// standard output), a refused command line (code 2, "zembrola: ..." naming the option), or an
// output that cannot be written (code 1), all before anything is made.
#pragma once
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "platform/heap.h"
#include "platform/machine_profile.h"
#include "session/keyscript.h"
#include "session/record_options.h"
#include "session/start_point.h"

namespace zb {

// What the show runs from.
struct RunOptions {
    std::string data_dir;  // --data; "" for the default (see platform/datadir.h)
    bool headless = false;
    KeyScript keys;                // --keys, or the saved run's keys with --replay
    std::optional<uint32_t> seed;  // --seed or the saved run's; nullopt: from the clock
    uint32_t clock_ms = 0;         // the saved run's clock, --clock, else the local time
    bool clock_given = false;      // by --clock or the saved run (else the local time)
    StartPoint start;              // --start-at
    // --machine, the saved run's (`instant` when it names none), else kDefaultMachine.
    const MachineProfile* machine = &InstantMachine();
    std::string replay_file;    // --replay
    std::string save_run_file;  // --save-run
    // Test configurations (unlisted in --help).
    uint32_t heap_bytes = kDefaultHeapBytes;  // --heap
    bool no_coprocessor = false;              // --no-coprocessor
    int text_rows = 25;                       // --rows: 25 or 50
    // --runs (the headless page only): the same show this many times in one page, each on a
    // fresh PC, to measure the runs after the first, whose code is warm.
    int runs = 1;
};

// The files the run writes ("" for none).
struct OutputOptions {
    std::string trace_file;
    bool trace_frames = false;
    // --frames display: the trace's frame hashes and the dumps take every display frame, those
    // that pass while the program works without a retrace wait too (else retrace frames only).
    bool display_frames = false;
    std::string dump_dir;
    std::vector<std::pair<uint64_t, uint64_t>> dump_ranges;  // inclusive; empty: every frame
    std::string wav_file;
    std::string record_file;
    RecordCodec record_codec = RecordCodec::H264;
    RecordQuality record_quality = RecordQuality::Standard;
    bool force = false;  // --force: --record may replace an existing file
};

// The window's options (refused with --headless or --record).
struct WindowOptions {
    bool fullscreen = false;
    int scale = 0;  // 1 to 16; 0: the default size
    bool stats = false;
    bool vsync = false;
    bool no_config = false;      // --no-config: the settings file is neither read nor written
    std::string screenshot_dir;  // --screenshot-dir; "": the pictures folder
};

struct Options {
    RunOptions run;
    OutputOptions outputs;
    WindowOptions window;
};

// How the program ends instead of running: `text` (whole lines) goes to standard output when
// `to_stdout`, else to standard error.
struct EarlyExit {
    int code = 0;
    std::string text;
    bool to_stdout = false;
};

enum class Program {
    CommandLine,  // every option
    Page,  // --headless, --keys, --seed, --clock, --machine, --start-at, --trace-frames, --runs
};

struct ProgramInfo {
    Program program = Program::CommandLine;
    // The line --version prints ("zembrola VERSION (...)").
    std::function<std::string()> version;
    // The time of day (ms since midnight) a run starts at when no clock is given.
    std::function<uint32_t()> local_time_ms;
};

// The arguments after the program's name. Reads the files --replay names and checks that the
// outputs can be written, but creates nothing.
std::variant<Options, EarlyExit> ParseOptions(std::span<const std::string> args,
                                              const ProgramInfo& info);

}  // namespace zb
