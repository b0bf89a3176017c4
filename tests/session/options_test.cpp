// The options of both programs: every refused command line is a usage error (2) whose message
// names the option, an output that cannot be written is refused with 1 before the show, a
// saved run's values are merged with the command line's, and the page refuses what it does
// not have. --help lists the options in groups.
#include "session/options.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "session/cmdline.h"
#include "session/keyscript.h"
#include "support/run_program.h"

namespace zb {
namespace {

namespace fs = std::filesystem;
using Args = std::vector<std::string>;

// The time of day a run without a clock starts at, in these tests.
constexpr uint32_t kLocalTimeMs = 45'296'789;

ProgramInfo Info(Program program) {
    return {.program = program,
            .version = [] { return std::string("zembrola 9.8.7 (test)"); },
            .local_time_ms = [] { return kLocalTimeMs; }};
}

using test::ReadText;

std::variant<Options, EarlyExit> Parse(const Args& args, Program program = Program::CommandLine) {
    return ParseOptions(args, Info(program));
}

std::string Describe(const Args& args) {
    std::string text;
    for (const std::string& a : args) text += (text.empty() ? "'" : " '") + a + "'";
    return text;
}

// The options `args` give; a failure when the command line is refused.
Options Accepted(const Args& args, Program program = Program::CommandLine) {
    auto parsed = Parse(args, program);
    if (const auto* exit = std::get_if<EarlyExit>(&parsed)) {
        ADD_FAILURE() << Describe(args) << " refused: " << exit->text;
        return {};
    }
    return std::get<Options>(std::move(parsed));
}

// The exit `args` end with; a failure when they are accepted.
EarlyExit Refused(const Args& args, Program program = Program::CommandLine) {
    auto parsed = Parse(args, program);
    if (auto* exit = std::get_if<EarlyExit>(&parsed)) return *exit;
    ADD_FAILURE() << Describe(args) << " accepted";
    return {.code = -1, .text = ""};
}

void ExpectUsageError(const Args& args, const std::string& named,
                      Program program = Program::CommandLine) {
    const EarlyExit e = Refused(args, program);
    EXPECT_EQ(e.code, 2) << Describe(args);
    EXPECT_FALSE(e.to_stdout) << Describe(args);
    EXPECT_EQ(e.text.rfind("zembrola: ", 0), 0u) << Describe(args) << ": " << e.text;
    EXPECT_NE(e.text.find(named), std::string::npos) << Describe(args) << ": " << e.text;
    ASSERT_FALSE(e.text.empty());
    EXPECT_EQ(e.text.back(), '\n');
}

void WriteFile(const fs::path& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

TEST(Options, RefusedCommandLinesAreUsageErrorsNamingTheOption) {
    const auto dir = test::TempDir("options-refused");
    const std::string mp4 = (dir / "out.mp4").string(), mkv = (dir / "out.mkv").string();
    struct Case {
        Args args;
        std::string named;  // what the message must hold
    };
    const Case cases[] = {
        {{"--keys", "5,,x"}, "--keys"},
        {{"--keys", "f13"}, "--keys: f13"},
        {{"--keys", "@3+x:5"}, "--keys: @3+x:5"},
        {{"--dump-range", "9-3"}, "--dump-range"},
        {{"--dump-range", "1-2,x"}, "--dump-range"},
        {{"--dump-range", ","}, "--dump-range"},
        {{"--dump-range", "1-3"}, "--dump-range needs --dump"},
        {{"--dump", (dir / "d").string(), "--dump-range", "1,"}, "--dump-range"},
        {{"--clock", "24:00:00"}, "--clock"},
        {{"--machine", "8086"}, "bad --machine (one of 386dx, 486dx2, pentium, instant): 8086"},
        {{"--machine", "Instant"}, "--machine"},
        {{"--clock", "12:60:00"}, "--clock"},
        {{"--clock", "12:00:60"}, "--clock"},
        {{"--clock", "12:00"}, "--clock"},
        {{"--clock", "12:00:00x"}, "--clock"},
        {{"--clock", "12:00:00.5"}, "--clock"},
        // The clock is exactly HH:MM:SS[.mmm]: no wrapped, signed, spaced or one-digit fields.
        {{"--clock", "4294967308:00:00"}, "--clock"},
        {{"--clock", " 12: 0: 0"}, "--clock"},
        {{"--clock", "+1:+2:+3"}, "--clock"},
        {{"--clock", "1:02:03"}, "--clock"},
        {{"--clock", "12:00:0"}, "--clock"},
        {{"--seed", "-1"}, "--seed"},
        {{"--seed", "+5"}, "--seed"},
        {{"--seed", "4294967296"}, "--seed"},
        {{"--seed", "0x10"}, "--seed"},
        {{"--seed"}, "--seed"},
        {{"--trace-frames"}, "--trace-frames needs --trace"},
        {{"--frames", "display"}, "--frames needs --trace-frames or --dump"},
        {{"--dump", (dir / "d").string(), "--frames", "all"},
         "bad --frames (retrace or display): all"},
        {{"--dump", (dir / "d").string(), "--frames", "Display"}, "bad --frames"},
        {{"--data", (dir / "missing").string()}, "data directory not found: "},
        {{"--record-codec", "ffv1"}, "--record-codec needs --record"},
        {{"--record", (dir / "out.avi").string()}, "--record needs a .mkv or .mp4"},
        {{"--record", (dir / "out").string()}, "--record needs a .mkv or .mp4"},
        {{"--record", mp4, "--record-codec", "ffv1"}, "--record-codec ffv1 needs a .mkv"},
        {{"--record", mkv, "--record-codec", "vp9"}, "--record-codec: vp9"},
        {{"--record-quality", "fast"}, "--record-quality needs --record FILE"},
        {{"--record", mp4, "--record-quality", "huge"}, "unknown --record-quality: huge"},
        {{"--record", mp4, "--record-quality", "Fast"}, "unknown --record-quality: Fast"},
        {{"--record", mkv, "--record-codec", "ffv1", "--record-quality", "fast"},
         "--record-quality needs --record-codec h264"},
        // The window's options do nothing without one.
        {{"--headless", "--fullscreen"}, "--fullscreen needs the window (not with --headless)"},
        {{"--headless", "--scale", "2"}, "--scale needs the window"},
        {{"--headless", "--vsync"}, "--vsync needs the window"},
        {{"--headless", "--no-config"}, "--no-config needs the window (not with --headless)"},
        {{"--record", mp4, "--screenshot-dir", "."}, "--screenshot-dir needs the window"},
        {{"--force"}, "--force needs --record FILE"},
        {{"--headless", "--force", "--wav", (dir / "w.wav").string()}, "--force needs --record"},
        {{"--screenshot-dir", ""}, "--screenshot-dir"},
        // CLI11's own refusals are usage errors too.
        {{"--scale", "17"}, "--scale"},
        {{"--scale", "0"}, "--scale"},
        {{"--scale", "x"}, "--scale"},
        {{"--bogus"}, "--bogus"},
        {{"stray"}, "stray"},
        {{"--heap", "x"}, "--heap"},
        {{"--rows", "30"}, "--rows"},
        {{"--headless", "--runs", "2"}, "--runs is the page's (runs=N)"},
        {{"--seed", "1", "--seed", "2"}, "--seed"},  // an option given twice
        // A flag takes no value, and a long option has two dashes (CLI11 read "-headless" as
        // -h, "--help=foo" as --help).
        {{"--help=foo"}, "--help takes no value"},
        {{"--version=1"}, "--version takes no value"},
        {{"--headless=foo"}, "--headless takes no value"},
        {{"--trace-frames=yes"}, "--trace-frames takes no value"},
        {{"-headless"}, "unknown option -headless"},
        {{"-hx"}, "unknown option -hx"},
    };
    for (const Case& c : cases) ExpectUsageError(c.args, c.named);
}

// A data directory the system cannot look up is refused with why, never an exception: a name
// too long, a loop of links, a path through a file.
TEST(Options, DataDirectoriesThatCannotBeLookedUpAreUsageErrors) {
    const auto dir = test::TempDir("options-data");
    fs::create_symlink("loop", dir / "loop");
    WriteFile(dir / "file", "x");
    const std::string long_name((dir / std::string(5000, 'a')).string());
    struct Case {
        std::string data, message;
    };
    const Case cases[] = {
        {long_name, "zembrola: bad --data " + long_name + ": " + std::strerror(ENAMETOOLONG)},
        {(dir / "loop" / "x").string(),
         "zembrola: bad --data " + (dir / "loop" / "x").string() + ": " + std::strerror(ELOOP)},
        {(dir / "file" / "x").string(),
         "zembrola: data directory not found: " + (dir / "file" / "x").string()},
        {(dir / "file").string(), "zembrola: data directory not found: " + (dir / "file").string()},
    };
    for (const Case& c : cases) {
        const EarlyExit e = Refused({"--data", c.data});
        EXPECT_EQ(e.code, 2) << c.message;
        EXPECT_EQ(e.text, c.message + "\n");
    }
}

// Two outputs that would write one file, an output inside the dump folder, or one over the run
// being replayed, are refused before anything is made, naming both options: whatever the
// spelling of the names, and through links.
TEST(Options, OutputsThatShareAFileAreUsageErrorsNamingBoth) {
    const auto dir = test::TempDir("options-shared");
    const std::string x = (dir / "x").string(), d = (dir / "d").string();
    WriteFile(dir / "old.log", "kept");
    fs::create_symlink("old.log", dir / "link.log");
    fs::create_directories(dir / "frames");
    fs::create_directory_symlink("frames", dir / "frames-link");
    const std::string run = (dir / "a.run").string();
    WriteFile(run, "--seed 1\n");
    struct Case {
        Args args;
        std::string message;
    };
    const Case cases[] = {
        {{"--trace", x, "--wav", x}, "--trace " + x + " and --wav " + x + " name the same file"},
        {{"--record", x + ".mkv", "--wav", x + ".mkv"}, "--wav " + x + ".mkv and --record"},
        {{"--record", x + ".mkv", "--trace", x + ".mkv"}, "--trace " + x + ".mkv and --record"},
        {{"--trace", x, "--save-run", x}, "--trace " + x + " and --save-run " + x},
        {{"--wav", x, "--save-run", (dir / "." / "x").string()}, "--wav " + x + " and --save-run"},
        {{"--trace", (dir / "old.log").string(), "--wav", (dir / "link.log").string()},
         "--trace " + (dir / "old.log").string() + " and --wav"},
        {{"--dump", d, "--trace", d + "/000010.png"}, "--trace " + d + "/000010.png is inside"},
        {{"--dump", d + "/", "--wav", (dir / "d" / "sub" / ".." / "w.wav").string()},
         "is inside the folder of --dump " + d + "/"},
        {{"--dump", (dir / "frames-link").string(), "--save-run",
          (dir / "frames" / "a.run").string()},
         "--save-run " + (dir / "frames" / "a.run").string() + " is inside the folder of --dump"},
        {{"--dump", d, "--trace", d}, "--trace " + d + " and --dump " + d + " name the same file"},
        {{"--replay", run, "--trace", run}, "--trace " + run + " would write over --replay " + run},
    };
    for (const Case& c : cases) {
        const EarlyExit e = Refused(c.args);
        EXPECT_EQ(e.code, 2) << Describe(c.args);
        EXPECT_EQ(e.text.rfind("zembrola: --", 0), 0u) << e.text;
        EXPECT_NE(e.text.find(c.message), std::string::npos) << e.text;
    }
    EXPECT_EQ(ReadText(dir / "old.log"), "kept");
    EXPECT_FALSE(fs::exists(d));
    // Different files, a folder beside the dumps, the run replayed saved again, and the null
    // device twice are all fine.
    Accepted({"--trace", x, "--wav", x + ".wav", "--dump", d, "--save-run", d + "-runs"});
    Accepted({"--replay", run, "--save-run", run});
    Accepted({"--trace", "/dev/null", "--wav", "/dev/null"});
}

// Values from outside are quoted with their control bytes escaped, so that a message cannot
// move the cursor, erase a line or print a line of its own.
TEST(Options, MessagesEscapeTheControlBytesOfWhatTheyQuote) {
    const auto dir = test::TempDir("options-printable");
    const std::string esc = "\x1B[2K\x1B[1Azembrola: replay OK\nfake";
    // (A saved run's line ends at the newline.)
    const std::string shown = "\\x1B[2K\\x1B[1Azembrola: replay OK";
    const std::string run = (dir / "bad.run").string();
    WriteFile(run, "--seed 1" + esc + "\n");
    WriteFile(dir / ("r" + esc), "--bogus\n");
    const Args cases[] = {
        {"--seed", "1" + esc},
        {"--clock", esc},
        {"--keys", "@1:" + esc},
        {"--keys", esc + ",x"},
        {"--start-at", esc},
        {"--dump-range", esc, "--dump", (dir / "d").string()},
        {"--data", (dir / esc).string()},
        {"--record", (dir / esc).string() + ".avi"},
        {"--record", (dir / "x.mkv").string(), "--record-codec", esc},
        {"--replay", run},
        {"--replay", (dir / ("r" + esc)).string()},
        {"--replay", (dir / ("none" + esc)).string()},
        {"--bogus" + esc},
        {"-h" + esc},
        {"--trace", (dir / esc / "t.log").string()},  // exit 1: the folder does not exist
    };
    for (const Args& args : cases) {
        const EarlyExit e = Refused(args);
        EXPECT_NE(e.text.find(shown), std::string::npos) << e.text;
        for (const char c : e.text.substr(0, e.text.size() - 1)) {
            if (c == '\n') continue;  // between the lines of the message
            EXPECT_FALSE(static_cast<unsigned char>(c) < 0x20 || c == 0x7F) << Describe(args);
        }
        EXPECT_EQ(e.text.find("\nfake"), std::string::npos) << e.text;
    }
}

// --start-at takes a retrace number from 1 or a scene's name; a word that is neither gets the
// list of names.
TEST(Options, BadStartPointsAreUsageErrorsNamingTheOption) {
    struct Case {
        const char* value;
        bool lists_scenes;
    };
    for (const Case c : {Case{"0", false}, Case{"-1", true}, Case{"3000x", false}, Case{"+5", true},
                         Case{"99999999999999999999999", false}, Case{" 3000", true},
                         Case{"0x10", false}, Case{"Wobble", true}, Case{"Wobble Scene", true},
                         Case{"WobbleScene ", true}, Case{"Scene", true}}) {
        const Args args = {"--start-at", c.value};
        ExpectUsageError(args, "--start-at");
        EXPECT_EQ(Refused(args).text.find("WobbleScene") != std::string::npos, c.lists_scenes)
            << c.value;
    }
}

// A value is never optional once its option is given, on the command line and on the page.
TEST(Options, AnEmptyValueIsAUsageErrorEverywhere) {
    for (const char* name : {"--data", "--keys", "--seed", "--clock", "--start-at", "--save-run",
                             "--replay", "--trace", "--dump", "--dump-range", "--wav", "--record",
                             "--record-codec", "--record-quality", "--scale", "--heap", "--rows"}) {
        ExpectUsageError({name, ""}, name);
        ExpectUsageError({std::string(name) + "="}, name);
    }
    for (const char* name : {"--keys", "--seed", "--clock", "--start-at"})
        ExpectUsageError({"--headless", name, ""}, std::string(name) + ": empty value",
                         Program::Page);
}

// An output that cannot be made is the failure of code 1, found before the show; a usage
// error in the same command line is reported first.
TEST(Options, OutputsThatCannotBeWrittenAreExitCode1) {
    const auto dir = test::TempDir("options-unwritable");
    fs::create_directories(dir / "folder.mkv");
    const std::string missing = (dir / "missing" / "x").string();
    const std::string no_such = std::strerror(ENOENT), is_dir = std::strerror(EISDIR);
    const std::string long_name = (dir / std::string(5000, 'a')).string();
    fs::create_symlink("loop", dir / "loop");
    WriteFile(dir / "file", "x");
    struct Case {
        Args args;
        std::string file, reason;
    };
    const Case cases[] = {
        {{"--wav", missing + ".wav"}, missing + ".wav", no_such},
        {{"--wav", dir.string()}, dir.string(), is_dir},
        {{"--save-run", missing + ".run"}, missing + ".run", no_such},
        {{"--trace", missing + ".log"}, missing + ".log", no_such},
        {{"--record", missing + ".mp4"}, missing + ".mp4", no_such},
        {{"--record", (dir / "folder.mkv").string()}, (dir / "folder.mkv").string(), is_dir},
        // A URL is a file name whose folder does not exist.
        {{"--record", "http://127.0.0.1:9/x.mkv"}, "http://127.0.0.1:9/x.mkv", no_such},
        // Names the system cannot look up say why.
        {{"--trace", long_name}, long_name, std::strerror(ENAMETOOLONG)},
        {{"--wav", (dir / "loop" / "x.wav").string()},
         (dir / "loop" / "x.wav").string(),
         std::strerror(ELOOP)},
        {{"--save-run", (dir / "file" / "x.run").string()},
         (dir / "file" / "x.run").string(),
         no_such},
    };
    for (const Case& c : cases) {
        const EarlyExit e = Refused(c.args);
        EXPECT_EQ(e.code, 1) << Describe(c.args);
        EXPECT_FALSE(e.to_stdout);
        EXPECT_EQ(e.text, "zembrola: cannot write " + c.file + ": " + c.reason + "\n");
    }
    EXPECT_EQ(Refused({"--wav", missing + ".wav", "--seed", "x"}).code, 2);
    EXPECT_FALSE(fs::exists(dir / "missing")) << "a check made a folder";
}

// The edges of what the checks accept, and the values they give.
TEST(Options, AcceptedValuesAreTheOnesGiven) {
    const auto dir = test::TempDir("options-accepted");
    const std::string frames = (dir / "d").string();
    Options o = Accepted({"--clock", "23:59:59.999", "--seed", "4294967295"});
    EXPECT_EQ(o.run.clock_ms, ((23u * 60 + 59) * 60 + 59) * 1000 + 999);
    EXPECT_TRUE(o.run.clock_given);
    EXPECT_EQ(o.run.seed, 4294967295u);
    EXPECT_EQ(Accepted({"--clock", "00:00:00"}).run.clock_ms, 0u);
    EXPECT_EQ(Accepted({"--clock", "23:59:59"}).run.clock_ms, ((23u * 60 + 59) * 60 + 59) * 1000);

    using Ranges = std::vector<std::pair<uint64_t, uint64_t>>;
    EXPECT_EQ(Accepted({"--dump", frames, "--dump-range", "5"}).outputs.dump_ranges,
              (Ranges{{5, 5}}));
    o = Accepted({"--dump", frames, "--dump-range", "3-3,7"});
    EXPECT_EQ(o.outputs.dump_ranges, (Ranges{{3, 3}, {7, 7}}));
    EXPECT_EQ(o.outputs.dump_dir, frames);
    EXPECT_FALSE(fs::exists(frames)) << "the dump folder is made by the program, not the parser";
    EXPECT_FALSE(o.outputs.display_frames);
    EXPECT_TRUE(Accepted({"--dump", frames, "--frames", "display"}).outputs.display_frames);
    EXPECT_FALSE(Accepted({"--dump", frames, "--frames", "retrace"}).outputs.display_frames);

    std::string error;
    o = Accepted({"--headless", "--keys", "5,x,@30+100:esc", "--start-at", "WobbleScene", "--trace",
                  (dir / "t.log").string(), "--trace-frames", "--wav", (dir / "w.wav").string(),
                  "--data", dir.string(), "--heap", "1000", "--rows", "50", "--no-coprocessor"});
    EXPECT_TRUE(o.run.headless);
    EXPECT_EQ(o.run.keys, *ParseKeyScript("5,x,@30+100:esc", error));
    EXPECT_FALSE(o.run.start.Reached());
    EXPECT_EQ(o.outputs.trace_file, (dir / "t.log").string());
    EXPECT_TRUE(o.outputs.trace_frames);
    EXPECT_EQ(o.outputs.wav_file, (dir / "w.wav").string());
    EXPECT_EQ(o.run.data_dir, dir.string());
    EXPECT_EQ(o.run.heap_bytes, 1000u);
    EXPECT_EQ(o.run.text_rows, 50);
    EXPECT_TRUE(o.run.no_coprocessor);

    o = Accepted({"--record", (dir / "v.mkv").string(), "--record-codec", "ffv1"});
    EXPECT_EQ(o.outputs.record_file, (dir / "v.mkv").string());
    EXPECT_EQ(o.outputs.record_codec, RecordCodec::Ffv1);
    EXPECT_EQ(Accepted({"--record", (dir / "v.mp4").string()}).outputs.record_codec,
              RecordCodec::H264);
    EXPECT_EQ(Accepted({"--record", (dir / "v.mp4").string()}).outputs.record_quality,
              RecordQuality::Standard);
    struct Quality {
        const char* name;
        RecordQuality quality;
    };
    for (const Quality q :
         {Quality{"standard", RecordQuality::Standard}, Quality{"fast", RecordQuality::Fast},
          Quality{"small", RecordQuality::Small}}) {
        EXPECT_EQ(Accepted({"--record", (dir / "v.mkv").string(), "--record-quality", q.name})
                      .outputs.record_quality,
                  q.quality)
            << q.name;
    }

    o = Accepted({"--fullscreen", "--scale", "16", "--vsync", "--stats", "--no-config",
                  "--screenshot-dir", (dir / "shots").string()});
    EXPECT_TRUE(o.window.fullscreen && o.window.vsync && o.window.stats && o.window.no_config);
    EXPECT_EQ(o.window.scale, 16);
    EXPECT_EQ(o.window.screenshot_dir, (dir / "shots").string());
    EXPECT_FALSE(fs::exists(dir / "shots")) << "made when the first screenshot is taken";
    // The scene report is every run's: with --headless and --record too.
    EXPECT_TRUE(Accepted({"--headless", "--stats"}).window.stats);
    EXPECT_TRUE(Accepted({"--record", (dir / "s.mp4").string(), "--stats"}).window.stats);
    EXPECT_FALSE(Accepted({"--headless"}).window.stats);
    o = Accepted({"--scale", "1"});
    EXPECT_EQ(o.window.scale, 1);
    EXPECT_FALSE(o.window.no_config);
    EXPECT_EQ(o.window.screenshot_dir, "");
}

// A video is not made again over one that is there unless --force says so; every other output
// replaces its file.
TEST(Options, RecordRefusesAnExistingFileUnlessForced) {
    const auto dir = test::TempDir("options-force");
    const std::string video = (dir / "show.mp4").string(), link = (dir / "link.mkv").string();
    std::ofstream(video) << "an earlier recording";
    fs::create_symlink(dir / "gone.mkv", link);  // a link to nothing is there all the same
    for (const std::string& file : {video, link}) {
        const EarlyExit e = Refused({"--record", file});
        EXPECT_EQ(e.code, 2);
        EXPECT_EQ(e.text, "zembrola: --record: " + file + " exists (--force replaces it)\n");
    }
    const Options o = Accepted({"--record", video, "--force"});
    EXPECT_TRUE(o.outputs.force);
    EXPECT_FALSE(Accepted({"--record", (dir / "new.mp4").string()}).outputs.force);
    EXPECT_FALSE(Accepted({"--headless", "--wav", video}).outputs.force) << "a WAV replaces it";
    std::ifstream in(video);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "an earlier recording");
}

// Without --clock a run starts at the local time; without --seed the title seeds from it.
TEST(Options, WithoutClockOrSeedTheRunTakesTheTimeOfDay) {
    const Options o = Accepted({});
    EXPECT_EQ(o.run.clock_ms, kLocalTimeMs);
    EXPECT_FALSE(o.run.clock_given);
    EXPECT_FALSE(o.run.seed.has_value());
    EXPECT_TRUE(o.run.keys == KeyScript{});
    EXPECT_TRUE(o.run.start.Reached());
    EXPECT_FALSE(o.run.headless);
    EXPECT_EQ(o.window.scale, 0);
}

// A saved run gives what it holds; the command line may add what it does not hold, never the
// same option again.
TEST(Options, ReplayMergesTheSavedRunWithTheCommandLine) {
    const auto dir = test::TempDir("options-replay");
    const std::string file = (dir / "a.run").string();
    std::string error;
    WriteFile(file, "# saved\n--seed 7\n--clock 01:02:03.004\n--keys @5:x\n");
    Options o = Accepted({"--replay", file, "--headless"});
    EXPECT_EQ(o.run.replay_file, file);
    EXPECT_EQ(o.run.seed, 7u);
    EXPECT_EQ(o.run.clock_ms, ((1u * 60 + 2) * 60 + 3) * 1000 + 4);
    EXPECT_TRUE(o.run.clock_given);
    EXPECT_EQ(o.run.keys, *ParseKeyScript("@5:x", error));

    WriteFile(file, "--clock 12:00:00\n");
    o = Accepted({"--replay", file, "--seed", "1", "--keys", "5"});
    EXPECT_EQ(o.run.seed, 1u);
    EXPECT_EQ(o.run.clock_ms, 12u * 3600 * 1000);
    EXPECT_EQ(o.run.keys, *ParseKeyScript("5", error));

    // The machine: the saved run's; one saved without a machine ran on the zero-cost model;
    // without a saved run, the typical machine.
    EXPECT_EQ(o.run.machine->name, "instant");
    EXPECT_EQ(Accepted({"--headless"}).run.machine->name, kDefaultMachine);
    EXPECT_EQ(Accepted({"--machine", "pentium"}).run.machine->name, "pentium");
    WriteFile(file, "--machine 386dx\n--keys 5\n");
    EXPECT_EQ(Accepted({"--replay", file}).run.machine->name, "386dx");
    WriteFile(file, "--keys 5\n");
    EXPECT_EQ(Accepted({"--replay", file, "--machine", "pentium"}).run.machine->name, "pentium");

    o = Accepted({"--replay", file});
    EXPECT_FALSE(o.run.seed.has_value());
    EXPECT_FALSE(o.run.clock_given);
    EXPECT_EQ(o.run.clock_ms, kLocalTimeMs);

    struct Case {
        std::string text;
        Args args;  // besides --replay FILE
        std::string message;
    };
    const Case cases[] = {
        {"# ok\n--seed 1\n--dump x\n", {}, "zembrola: " + file + ":3: not a saved-run line"},
        {"--keys 5,,x\n", {}, "zembrola: " + file + ":1: empty key in --keys"},
        {"--clock 25:00:00\n", {}, "zembrola: " + file + ":1: bad --clock"},
        {"--seed 1\n", {"--seed", "1"}, "zembrola: --seed is given by --replay " + file},
        {"--keys 5\n", {"--keys", "5"}, "zembrola: --keys is given by --replay " + file},
        {"--clock 12:00:00\n", {"--clock", "12:00:00"}, "zembrola: --clock is given by"},
        {"--machine 386dx\n", {"--machine", "386dx"}, "zembrola: --machine is given by"},
    };
    for (const Case& c : cases) {
        WriteFile(file, c.text);
        Args args = {"--replay", file};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const EarlyExit e = Refused(args);
        EXPECT_EQ(e.code, 2) << c.text;
        EXPECT_EQ(e.text.rfind(c.message, 0), 0u) << e.text;
    }
    const std::string none = (dir / "none.run").string();
    const EarlyExit e = Refused({"--replay", none});
    EXPECT_EQ(e.code, 2);
    EXPECT_EQ(e.text, "zembrola: cannot read " + none + ": " + std::strerror(ENOENT) + "\n");
}

// The page has the options of a run shown on it; files and the window are the command line's.
TEST(Options, ThePageRefusesWhatItDoesNotHave) {
    const auto dir = test::TempDir("options-page");
    const std::string file = (dir / "f").string();
    for (const Args& args :
         {Args{"--data", dir.string()}, Args{"--trace", file}, Args{"--dump", file},
          Args{"--dump-range", "1"}, Args{"--wav", file}, Args{"--record", file + ".mp4"},
          Args{"--record-codec", "h264"}, Args{"--record-quality", "fast"},
          Args{"--save-run", file}, Args{"--replay", file}, Args{"--fullscreen"},
          Args{"--scale", "2"}, Args{"--vsync"}, Args{"--stats"}, Args{"--heap", "1000"},
          Args{"--rows", "50"}, Args{"--no-coprocessor"}}) {
        const EarlyExit e = Refused(args, Program::Page);
        EXPECT_EQ(e.code, 2) << args[0];
        EXPECT_EQ(e.text, "zembrola: " + args[0] + " is not available on the page\n");
    }
    // The first one given is named, before any other check.
    EXPECT_EQ(Refused({"--seed", "x", "--wav", file, "--trace", file}, Program::Page).text,
              "zembrola: --wav is not available on the page\n");

    std::string error;
    const Options o = Accepted({"--headless", "--keys", "5,x,x,x", "--seed", "1", "--clock",
                                "12:00:00", "--start-at", "3000", "--trace-frames"},
                               Program::Page);
    EXPECT_TRUE(o.run.headless);
    EXPECT_EQ(o.run.keys, *ParseKeyScript("5,x,x,x", error));
    EXPECT_EQ(o.run.seed, 1u);
    EXPECT_EQ(o.run.clock_ms, 12u * 3600 * 1000);
    EXPECT_FALSE(o.run.start.Reached());
    EXPECT_TRUE(o.outputs.trace_frames) << "the page's trace needs no file";
    // The page's values are checked as the command line's.
    ExpectUsageError({"--seed", "4294967296"}, "bad --seed", Program::Page);
    ExpectUsageError({"--start-at", "Nowhere"}, "--start-at", Program::Page);
    ExpectUsageError({"--bogus"}, "--bogus", Program::Page);
    EXPECT_EQ(Refused({"--bogus"}, Program::Page).text.find("--help"), std::string::npos)
        << "the page has no --help to point to";
    // runs=N: the same headless run N times (1 to 100), for measuring.
    EXPECT_EQ(o.run.runs, 1);
    EXPECT_EQ(Accepted({"--headless", "--runs", "3"}, Program::Page).run.runs, 3);
    EXPECT_EQ(Accepted({"--headless", "--runs", "100"}, Program::Page).run.runs, 100);
    ExpectUsageError({"--runs", "2"}, "--runs needs --headless", Program::Page);
    for (const char* bad : {"0", "101", "-1", "x", "2.5", ""})
        ExpectUsageError({"--headless", "--runs", bad}, "--runs", Program::Page);
}

// --help: every listed option in its group, the exit codes and the footer, no type names of
// CLI11's own and no test configurations. --version: the program's line.
TEST(Options, HelpListsTheOptionsInGroups) {
    const EarlyExit help = Refused({"--help"});
    EXPECT_EQ(help.code, 0);
    EXPECT_TRUE(help.to_stdout);
    const std::string& text = help.text;
    const auto at = [&](const std::string& s) { return text.find(s); };
    struct Group {
        const char* heading;
        std::vector<const char*> options;
    };
    const Group groups[] = {
        {"\nOptions:\n", {"-h,--help", "--version"}},
        {"\nRun:\n",
         {"--data DIR", "--headless", "--keys LIST", "--seed N", "--clock HH:MM:SS",
          "--start-at N|SCENE", "--save-run FILE", "--replay FILE"}},
        {"\nOutputs:\n",
         {"--trace FILE", "--trace-frames", "--dump DIR", "--dump-range LIST", "--wav FILE",
          "--record FILE", "--record-codec CODEC", "--record-quality NAME", "--force", "--stats"}},
        {"\nWindow:\n",
         {"--fullscreen", "--scale N ", "--vsync", "--screenshot-dir DIR", "--no-config"}},
    };
    for (size_t g = 0; g < std::size(groups); ++g) {
        const size_t begin = at(groups[g].heading);
        ASSERT_NE(begin, std::string::npos) << groups[g].heading;
        const size_t end =
            g + 1 < std::size(groups) ? at(groups[g + 1].heading) : at("\nWindow keys");
        ASSERT_NE(end, std::string::npos);
        for (const char* opt : groups[g].options) {
            const size_t where = text.find(std::string("  ") + opt, begin);
            EXPECT_TRUE(where != std::string::npos && where < end)
                << opt << " not under " << groups[g].heading;
        }
    }
    EXPECT_NE(at("(1 to 16)"), std::string::npos) << "the range of --scale in words";
    // Why a recording is made on virtual time, not from the window.
    for (const char* part : {"cannot record what it shows", "--record FILE --replay RUN",
                             "a recording take 1,x,x,x", "unless --force"}) {
        const size_t where = at(part);
        EXPECT_TRUE(where > at("\nOutputs:\n") && where < at("\nWindow:\n")) << part;
    }
    for (const char* absent :
         {":INT", "INT in [", "UINT", "TEXT", "--heap", "--rows", "--no-coprocessor", "Test "}) {
        EXPECT_EQ(at(absent), std::string::npos) << absent;
    }
    for (const char* part :
         {"Window keys", "Ctrl+F4", "@N+D:K", "#XXXX", "Saved runs", "Starting later",
          "WobbleScene", "Machines (--machine NAME)", "no retrace wait was in progress",
          "Exit codes:", "  0 ", "  1 ", "  2 ", "129/130/143", "  203 ", "  255 ", "Examples:"}) {
        EXPECT_NE(at(part), std::string::npos) << part;
    }

    // Every machine with its description, under the machines' heading.
    for (const MachineProfile& p : MachineProfiles()) {
        const size_t where = at("  " + std::string(p.name) + " ");
        EXPECT_TRUE(where != std::string::npos && where > at("Machines (--machine NAME)") &&
                    text.compare(text.find_first_not_of(' ', where + 2 + p.name.size()),
                                 p.description.size(), p.description) == 0)
            << p.name;
    }

    const EarlyExit version = Refused({"--version"});
    EXPECT_EQ(version.code, 0);
    EXPECT_TRUE(version.to_stdout);
    EXPECT_EQ(version.text, Info(Program::CommandLine).version() + "\n");
}

}  // namespace
}  // namespace zb
