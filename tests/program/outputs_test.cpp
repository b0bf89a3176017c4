// Outputs that cannot be written stop the run with exit code 1 and one message naming the
// file; what was finished stays valid and nothing half-written is left under a final name.
// Signals (HUP, INT, TERM) stop the show cleanly, whatever the encoders do.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "session/saved_run.h"
#include "short_show.h"
#include "support/png_read.h"
#include "support/run_program.h"
#include "support/wav_check.h"

namespace zb::test {
namespace {

namespace fs = std::filesystem;
using std::chrono::milliseconds;

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// The "zembrola: cannot write ..." lines of standard error.
std::vector<std::string> CannotWrite(const std::string& err) {
    std::vector<std::string> found;
    for (const std::string& line : Lines(err))
        if (line.rfind("zembrola: cannot write ", 0) == 0) found.push_back(line);
    return found;
}

// Files under `dir` that are the program's temporaries.
std::vector<std::string> Temporaries(const fs::path& dir) {
    std::vector<std::string> found;
    for (const auto& e : fs::recursive_directory_iterator(dir))
        if (e.path().filename().string().find(".zembrola-") != std::string::npos)
            found.push_back(e.path().string());
    return found;
}

// Every NNNNNN.png under `dir` that is a file must be a whole 320x200 or 720x400 image.
void ExpectWholePngs(const fs::path& dir) {
    for (const auto& e : fs::directory_iterator(dir)) {
        if (!e.is_regular_file() || e.path().extension() != ".png") continue;
        PngFile png;
        EXPECT_TRUE(ReadPng(e.path().string(), png)) << e.path();
        EXPECT_TRUE((png.w == 320 && png.h == 200) || (png.w == 720 && png.h == 400)) << e.path();
    }
}

template <class Done>
bool WaitFor(Done done, milliseconds limit = milliseconds(60000)) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(milliseconds(20));
    }
    return true;
}

uintmax_t SizeOf(const fs::path& p) {
    std::error_code ec;
    const uintmax_t n = fs::file_size(p, ec);
    return ec ? 0 : n;
}

// The whole short show with every output at once, some of them into places that fail: a full
// device, a dump folder where a frame's name is taken by a folder; the saved run and standard
// output (the final screen) are outputs too.
TEST(Outputs, EveryOutputAtOnceIntoPlacesThatFail) {
    struct Case {
        const char* name;
        bool trace_fails, wav_fails, dump_fails, run_fails, stdout_fails;
        const char* message;  // the one "cannot write" line
    };
    const Case cases[] = {
        {"trace", true, false, false, false, false,
         "cannot write /dev/full: No space left on device"},
        {"wav", false, true, false, false, false,
         "cannot write /dev/full: No space left on device"},
        {"dump", false, false, true, false, false, "000002.png: Is a directory"},
        {"saved run", false, false, false, true, false,
         "cannot write /dev/full: No space left on device"},
        {"standard output", false, false, false, false, true,
         "cannot write standard output: No space left on device"},
        {"all", true, true, true, true, true, "cannot write /dev/full: No space left on device"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto dir = TempDir(std::string("outputs-") + c.name);
        const fs::path trace = c.trace_fails ? fs::path("/dev/full") : dir / "trace.log";
        const fs::path wav = c.wav_fails ? fs::path("/dev/full") : dir / "show.wav";
        const fs::path run = c.run_fails ? fs::path("/dev/full") : dir / "show.run";
        const fs::path dumps = dir / "frames";
        fs::create_directories(dumps);
        if (c.dump_fails) fs::create_directories(dumps / "000002.png");
        ChildOptions in_dir;
        in_dir.cwd = dir;
        const ChildResult r =
            RunChild({"/bin/sh",
                      "-c",
                      c.stdout_fails ? "exec \"$0\" \"$@\" >/dev/full" : "exec \"$0\" \"$@\"",
                      ZEMBROLA_BIN,
                      "--headless",
                      "--keys",
                      ShortShowKeys(),
                      "--seed",
                      "1",
                      "--trace",
                      trace.string(),
                      "--trace-frames",
                      "--wav",
                      wav.string(),
                      "--dump",
                      dumps.string(),
                      "--dump-range",
                      "1-3,400-402",
                      "--save-run",
                      run.string()},
                     in_dir);
        EXPECT_EQ(r.exit_code, 1) << r.err;
        const auto messages = CannotWrite(r.err);
        ASSERT_EQ(messages.size(), 1u) << r.err;
        EXPECT_NE(messages[0].find(c.message), std::string::npos) << messages[0];
        EXPECT_EQ(Temporaries(dir), std::vector<std::string>{});
        ExpectWholePngs(dumps);
        // A failure during the show stops it; the saved run and the final screen are written
        // after it.
        const bool during_show = c.trace_fails || c.wav_fails || c.dump_fails;
        EXPECT_EQ(fs::exists(dumps / "000400.png"), !during_show)
            << "the run goes on after a failure";
        if (c.wav_fails) {
            // Found before the show: nothing else is written.
            EXPECT_FALSE(fs::exists(dumps / "000001.png"));
        } else if (c.dump_fails) {
            EXPECT_TRUE(fs::exists(dumps / "000001.png"));
            EXPECT_TRUE(fs::is_empty(dumps / "000002.png"));
            EXPECT_FALSE(fs::exists(dumps / "000003.png"));
        }
        if (!c.wav_fails) {
            EXPECT_EQ(WavFault(wav), "");
        }
        if (!c.run_fails && !c.wav_fails) {
            std::string error;
            EXPECT_TRUE(ReadSavedRun(run.string(), error).has_value()) << error;
        }
        if (!c.trace_fails && !c.wav_fails) {
            // The run stopped at a failure during the show and the trace says so.
            const auto lines = Lines(ReadText(trace));
            ASSERT_GE(lines.size(), 2u);
            EXPECT_NE(lines[lines.size() - 2].find(during_show ? " exit 1" : " exit 0"),
                      std::string::npos);
            EXPECT_NE(lines.back().find(" frames "), std::string::npos);
        }
    }
}

// A short trace is written only when it is closed, after the show: that failure counts too.
TEST(Outputs, AFailureWhileTheOutputsAreClosedIsExitCode1) {
    const auto dir = TempDir("closefail");
    const RunResult r =
        RunProgram({"--headless", "--keys", ShortShowKeys(), "--seed", "1", "--trace", "/dev/full"},
                   dir, false);
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(CannotWrite(r.err), std::vector<std::string>{"zembrola: cannot write /dev/full: No "
                                                           "space left on device"});
    EXPECT_NE(r.out.find("Shut down complete..."), std::string::npos) << "the show had ended";
}

// Past the file-size limit a write fails with EFBIG like any other (no SIGXFSZ): the WAV keeps
// a header that matches what was written, the trace is finished.
TEST(Outputs, AWriteBeyondTheFileSizeLimitIsAFailedOutput) {
    const auto dir = TempDir("fsize");
    const auto wav = dir / "show.wav", trace = dir / "trace.log";
    // 256 blocks (128 or 256 KiB, as the shell counts them): far less than the show's sound,
    // far more than its trace.
    const ChildResult r = RunChild({"/bin/sh", "-c", "ulimit -f 256; exec \"$0\" \"$@\"",
                                    ZEMBROLA_BIN, "--headless", "--keys", ShortShowKeys(), "--seed",
                                    "1", "--wav", wav.string(), "--trace", trace.string()});
    EXPECT_EQ(r.exit_code, 1) << r.err;
    EXPECT_EQ(CannotWrite(r.err), std::vector<std::string>{"zembrola: cannot write " +
                                                           wav.string() + ": File too large"});
    EXPECT_EQ(WavFault(wav), "");
    EXPECT_GT(SizeOf(wav), 100000u);
    const auto lines = Lines(ReadText(trace));
    ASSERT_FALSE(lines.empty());
    EXPECT_NE(lines.back().find(" exit 1"), std::string::npos) << lines.back();
}

// A saved run that cannot be written whole (past the file-size limit) leaves the good file
// that was there as it was, and no temporary.
TEST(Outputs, ASavedRunBeyondTheFileSizeLimitKeepsTheGoodFile) {
    const auto dir = TempDir("fsize-run");
    const auto run = dir / "show.run";
    const std::string good = "# a good run\n--seed 7\n--keys 5,x,x,x\n";
    std::ofstream(run) << good;
    // Keys enough for a saved run of well over 1 KiB; the limit, 1 block (512 bytes or 1 KiB as
    // the shell counts), leaves room for the message (standard error is a file too).
    std::string keys = "5,x,x,x";
    for (int n = 30; n <= 660; n += 30) {
        for (int d = 0; d <= 20; ++d) keys += ",@" + std::to_string(n + d) + ":x";
    }
    const ChildResult r =
        RunChild({"/bin/sh", "-c", "ulimit -f 1; exec \"$0\" \"$@\" >/dev/null", ZEMBROLA_BIN,
                  "--headless", "--keys", keys, "--seed", "1", "--save-run", run.string()});
    EXPECT_EQ(r.exit_code, 1) << r.err;
    EXPECT_EQ(CannotWrite(r.err), std::vector<std::string>{"zembrola: cannot write " +
                                                           run.string() + ": File too large"});
    EXPECT_EQ(ReadText(run), good);
    for (const auto& e : fs::directory_iterator(dir)) EXPECT_EQ(e.path(), run) << "a temporary";
}

// Killed at any moment, a dump folder holds only whole PNGs under their names.
TEST(Outputs, AKilledRunLeavesNoPartialPng) {
    const auto dir = TempDir("killdump");
    const auto dumps = dir / "frames";
    Child child;
    ASSERT_TRUE(child.Start({ZEMBROLA_BIN, "--headless", "--keys", "5,x,x,x", "--seed", "1",
                             "--dump", dumps.string()}));
    ASSERT_TRUE(WaitFor([&] {
        std::error_code ec;
        auto it = fs::directory_iterator(dumps, ec);
        return !ec && std::distance(it, fs::directory_iterator{}) >= 40;
    }));
    child.Signal(SIGKILL);
    EXPECT_EQ(child.Wait(), 128 + SIGKILL);
    ExpectWholePngs(dumps);
}

struct SignalCase {
    int sig;
    const char* name;
};
const SignalCase kSignals[] = {{SIGHUP, "HUP"}, {SIGINT, "INT"}, {SIGTERM, "TERM"}};

// A signal in the middle of a recorded show: the show stops, the trace ends with the exit line,
// the WAV is finished, the video holds every frame shown so far, no temporary file is left.
TEST(Outputs, ASignalStopsTheShowAndFinishesEveryOutput) {
    if (!HaveProgram("ffprobe") || !HaveProgram("ffmpeg")) GTEST_SKIP() << "ffmpeg not installed";
    for (const SignalCase& s : kSignals) {
        SCOPED_TRACE(s.name);
        const auto dir = TempDir(std::string("signal-") + s.name);
        const auto wav = dir / "show.wav", trace = dir / "trace.log", video = dir / "show.mkv";
        Child child;
        ASSERT_TRUE(
            child.Start({ZEMBROLA_BIN, "--headless", "--keys", "5,x,x,x", "--seed", "1", "--wav",
                         wav.string(), "--trace", trace.string(), "--record", video.string()}));
        // Well into the show (about a second of sound), far from its end.
        ASSERT_TRUE(WaitFor([&] { return SizeOf(wav) > 100000; }));
        child.Signal(s.sig);
        const auto code = child.Wait(milliseconds(60000));
        ASSERT_TRUE(code.has_value()) << "still running";
        EXPECT_EQ(*code, 128 + s.sig) << child.Err();
        EXPECT_EQ(WavFault(wav), "");
        const auto lines = Lines(ReadText(trace));
        ASSERT_GE(lines.size(), 2u);
        EXPECT_NE(lines[lines.size() - 2].find(" exit " + std::to_string(128 + s.sig)),
                  std::string::npos);
        const std::string frames = lines.back().substr(lines.back().find(" frames ") + 8);
        EXPECT_EQ(Temporaries(dir), std::vector<std::string>{});
        ChildOptions on_path;
        on_path.search_path = true;
        const ChildResult v = RunChild(
            {"ffprobe", "-v", "error", "-select_streams", "v:0", "-count_packets", "-show_entries",
             "stream=nb_read_packets", "-of", "default=noprint_wrappers=1", video.string()},
            on_path);
        ASSERT_EQ(v.exit_code, 0) << v.err;
        EXPECT_EQ(ProbeValue(v.out, "nb_read_packets"), frames);
    }
}

// An encoder that takes no input and never ends: the show waits for it, yet every signal is
// acted on (encoders killed, temporaries removed, exit 128 + signal).
TEST(Outputs, SignalsAreActedOnWhileTheEncoderStalls) {
    for (const SignalCase& s : kSignals) {
        SCOPED_TRACE(s.name);
        const auto dir = TempDir(std::string("stall-") + s.name);
        fs::create_directories(dir / "bin");
        const auto pids = dir / "pids";
        std::ofstream(dir / "bin" / "ffmpeg")
            << "#!/bin/sh\necho $$ >> '" << pids.string() << "'\nexec sleep 60\n";
        fs::permissions(dir / "bin" / "ffmpeg", fs::perms::owner_all);
        ChildOptions fake;
        fake.set_env = {"PATH=" + (dir / "bin").string() + ":" + std::getenv("PATH")};
        const auto wav = dir / "show.wav", trace = dir / "trace.log";
        Child child;
        ASSERT_TRUE(child.Start(
            {ZEMBROLA_BIN, "--headless", "--keys", "5,x,x,x", "--seed", "1", "--wav", wav.string(),
             "--trace", trace.string(), "--record", (dir / "show.mkv").string()},
            fake));
        ASSERT_TRUE(WaitFor([&] { return SizeOf(pids) > 0; }));
        std::this_thread::sleep_for(milliseconds(200));  // the show now waits for the encoder
        child.Signal(s.sig);
        const auto code = child.Wait(milliseconds(30000));
        ASSERT_TRUE(code.has_value()) << "the signal was not acted on";
        EXPECT_EQ(*code, 128 + s.sig);
        EXPECT_NE(child.Err().find("show.mkv"), std::string::npos) << child.Err();
        EXPECT_FALSE(fs::exists(dir / "show.mkv"));
        EXPECT_EQ(Temporaries(dir), std::vector<std::string>{});
        EXPECT_EQ(WavFault(wav), "");
        const auto lines = Lines(ReadText(trace));
        ASSERT_GE(lines.size(), 2u);
        EXPECT_NE(lines[lines.size() - 2].find(" exit " + std::to_string(128 + s.sig)),
                  std::string::npos);
        for (const std::string& pid : Lines(ReadText(pids))) {
            EXPECT_NE(::kill(std::stoi(pid), 0), 0) << "encoder " << pid << " still runs";
            ::kill(std::stoi(pid), SIGKILL);
        }
    }
}

// After the show, while the program waits for encoders that have taken all their input but
// never end, a signal still ends it at once: encoders killed, temporaries removed, exit
// 128 + signal, one message naming the video.
TEST(Outputs, ASignalEndsTheWaitForEncodersThatNeverFinish) {
    for (const SignalCase& s : kSignals) {
        SCOPED_TRACE(s.name);
        const auto dir = TempDir(std::string("linger-") + s.name);
        fs::create_directories(dir / "bin");
        const auto pids = dir / "pids", closed = dir / "closed";
        // The picture's encoders end with their input; the sound's input closes only after
        // theirs, when the show is over, and its encoder stays: then the program waits.
        std::ofstream(dir / "bin" / "ffmpeg")
            << "#!/bin/sh\necho $$ >> '" << pids.string() << "'\ncase \"$*\" in\n"
            << "*s16le*) cat >/dev/null; echo $$ >> '" << closed.string() << "'; exec sleep 60;;\n"
            << "*) exec cat >/dev/null;;\nesac\n";
        fs::permissions(dir / "bin" / "ffmpeg", fs::perms::owner_all);
        ChildOptions fake;
        fake.set_env = {"PATH=" + (dir / "bin").string() + ":" + std::getenv("PATH")};
        Child child;
        ASSERT_TRUE(child.Start({ZEMBROLA_BIN, "--headless", "--keys", ShortShowKeys(), "--seed",
                                 "1", "--record", (dir / "show.mkv").string()},
                                fake));
        ASSERT_TRUE(WaitFor([&] { return SizeOf(closed) > 0; })) << child.Err();
        child.Signal(s.sig);
        const auto code = child.Wait(milliseconds(30000));
        ASSERT_TRUE(code.has_value()) << "the signal was not acted on";
        EXPECT_EQ(*code, 128 + s.sig);
        EXPECT_EQ(CannotWrite(child.Err()).size(), 1u) << child.Err();
        EXPECT_NE(child.Err().find("show.mkv: interrupted"), std::string::npos) << child.Err();
        EXPECT_FALSE(fs::exists(dir / "show.mkv"));
        EXPECT_EQ(Temporaries(dir), std::vector<std::string>{});
        for (const std::string& pid : Lines(ReadText(pids))) {
            EXPECT_NE(::kill(std::stoi(pid), 0), 0) << "encoder " << pid << " still runs";
            ::kill(std::stoi(pid), SIGKILL);
        }
    }
}

}  // namespace
}  // namespace zb::test
