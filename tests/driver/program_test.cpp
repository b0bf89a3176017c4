// The whole program, run headless as a user would run it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "support/run_program.h"

namespace zb::test {
namespace {

TEST(Program, WithoutCoprocessorPrintsOnlyTheMessageAndExits255) {
    const auto dir = TempDir("nofpu");
    const RunResult r = RunProgram({"--headless", "--no-coprocessor"}, dir);
    EXPECT_EQ(r.exit_code, 255);
    EXPECT_EQ(r.out, "Numeric co-processor required\n");
    for (const auto& line : r.trace) EXPECT_EQ(line.find("mode"), std::string::npos) << line;
    // Calling back() on an empty trace would be undefined, so this has to stop the test.
    ASSERT_FALSE(r.trace.empty());
    EXPECT_EQ(r.trace.back(), "0 exit 255");
}

TEST(Program, AnExhaustedHeapIsRunTimeError203WithTheSoundStopped) {
    const auto dir = TempDir("heap");
    // The scripted keys carry the run on until the --heap limit is hit.
    const RunResult r = RunProgram({"--headless", "--keys", "5,x,x,x", "--heap", "100000"}, dir);
    EXPECT_EQ(r.exit_code, 203);
    EXPECT_NE(r.out.find("Runtime error 203 at "), std::string::npos) << r.out;
    EXPECT_NE(r.err.find("Runtime error 203 at "), std::string::npos) << r.err;
    ASSERT_FALSE(r.trace.empty());
    // The number before the first space depends on when the heap runs out, so the comparison
    // starts at that space.
    EXPECT_EQ(r.trace.back().substr(r.trace.back().find(' ')), " exit 203");
    EXPECT_EQ(TraceRetrace(r, "scene-begin", "ShutDown"), -1)
        << "no ShutDown after a run-time error";
}

TEST(Program, HeadlessRunWithoutKeysStopsAtTheFirstMenu) {
    const auto dir = TempDir("nokeys");
    const RunResult r = RunProgram({"--headless"}, dir);
    // With no script, the first request for a key ends the run with code 2 instead of blocking;
    // the menu is already on stdout by then.
    EXPECT_EQ(r.exit_code, 2);
    EXPECT_NE(r.err.find("no more scripted keys"), std::string::npos);
    EXPECT_NE(r.out.find(" Select Sound Card:"), std::string::npos) << r.out;
}

TEST(Program, WithoutADisplayTheWindowModeSaysSoInsteadOfWaiting) {
    // The child inherits this process's environment: take the display away for this run.
    std::vector<std::pair<std::string, std::string>> saved;
    for (const char* var : {"DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER"}) {
        // The value is copied into a string before unsetenv, which may invalidate the pointer from
        // getenv. Variables that were not set are not recorded, so the restore leaves them unset.
        if (const char* v = std::getenv(var)) saved.emplace_back(var, v);
        unsetenv(var);
    }
    const auto dir = TempDir("nodisplay");
    const RunResult r = RunProgram({}, dir, false);
    // Puts the variables back so later tests in this process see the environment they started
    // with.
    for (const auto& [var, value] : saved) setenv(var.c_str(), value.c_str(), 1);
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_NE(r.err.find("--headless"), std::string::npos) << r.err;
}

TEST(Program, RejectsBadOptionsWithExitCode2) {
    const auto dir = TempDir("badopt");
    // The first list names its type so that the loop can deduce the element type. The cases are an
    // empty key between commas, a range that runs backwards, an hour past 23 and a missing data
    // path.
    for (std::vector<std::string> args : {std::vector<std::string>{"--headless", "--keys", "5,,x"},
                                          {"--headless", "--dump-range", "9-3"},
                                          {"--headless", "--clock", "25:00:00"},
                                          {"--headless", "--data", (dir / "missing").string()}}) {
        const RunResult r = RunProgram(args, dir, false);
        EXPECT_EQ(r.exit_code, 2) << args[1];
        EXPECT_FALSE(r.err.empty()) << args[1];
    }
}

TEST(Program, HelpListsEveryOption) {
    const auto dir = TempDir("help");
    const RunResult r = RunProgram({"--help"}, dir, false);
    // Help counts as success and goes to stdout, whereas a rejected option leaves its message on
    // stderr and exits with 2.
    EXPECT_EQ(r.exit_code, 0);
    for (const char* opt :
         {"--data", "--headless", "--keys", "--trace", "--dump", "--dump-range", "--wav",
          "--record", "--seed", "--clock", "--fullscreen", "--scale", "--version"}) {
        EXPECT_NE(r.out.find(opt), std::string::npos) << opt;
    }
}

}  // namespace
}  // namespace zb::test
