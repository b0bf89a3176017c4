// The whole show headless (no dumps, no trace): show seconds per wall-clock second. Runs the
// built program (beside this binary) as a child process with an argument vector. And how long
// a run started at the wobble takes to get there, in this process.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include "bench_stats.h"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "backends/common/headless_audio.h"
#include "backends/headless/headless_frontend.h"
#include "bridge/openmpt_bridge.h"
#include "driver/program.h"
#include "platform/datadir.h"
#include "platform/machine.h"
#include "platform/program_exit.h"
#include "platform/timing.h"
#include "runtime/state_reset.h"
#include "session/keyscript.h"
#include "session/session.h"
#include "session/start_point.h"

extern char** environ;

namespace {

std::filesystem::path ProgramPath() {
    return std::filesystem::read_symlink("/proc/self/exe").parent_path() / "zembrola";
}

bool Run(std::vector<std::string> args) {
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const int rc = posix_spawn(&pid, argv[0], &fa, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&fa);
    if (rc != 0) return false;
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Display frames of the show, from one traced run ("frames N" at the end of the trace).
long ShowFrames(const std::string& program) {
    const auto trace = std::filesystem::temp_directory_path() /
                       ("zembrola-showbench-" + std::to_string(::getpid()) + ".log");
    long frames = -1;
    if (Run({program, "--headless", "--keys", "5,x,x,x", "--seed", "1", "--trace", trace.string(),
             "--trace-frames"})) {
        std::ifstream in(trace);
        for (std::string line; std::getline(in, line);) {
            const auto p = line.find(" frames ");
            if (p != std::string::npos) frames = std::stol(line.substr(p + 8));
        }
    }
    std::filesystem::remove(trace);
    return frames;
}

void BM_WholeShowHeadless(benchmark::State& st) {
    const std::string program = ProgramPath().string();
    const long frames = ShowFrames(program);
    if (frames <= 0) {
        st.SkipWithError("cannot run the program beside the benchmark");
        return;
    }
    const double show_seconds = double(frames) * zb::kDotsPerFrame / zb::kDotsPerSecond;
    double wall = 0;
    for (auto _ : st) {
        const auto t0 = std::chrono::steady_clock::now();
        if (!Run({program, "--headless", "--keys", "5,x,x,x", "--seed", "1"})) {
            st.SkipWithError("the show failed");
            return;
        }
        wall += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    }
    st.counters["show_s"] = show_seconds;
    st.counters["x_realtime"] = show_seconds * double(st.iterations()) / wall;
}
BENCHMARK(BM_WholeShowHeadless)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

}  // namespace

// --headless --start-at WobbleScene --keys 5,x,x,x up to the start point, in this process: the
// fast part (no picture composed, the music owed, not rendered) of about 141 s of show.
void BM_StartAtWobble(benchmark::State& st) {
    zb::InstallOpenMptBridge();
    std::string error;
    uint64_t reached_at = 0;
    for (auto _ : st) {
        zb::HeadlessFrontend front(zb::MakeHeadlessAudioDevice());
        zb::SessionOptions run;
        run.clock_ms = 12 * 3600 * 1000;
        run.seed = 1;
        run.keys = *zb::ParseKeyScript("5,x,x,x", error);
        run.start = *zb::StartPoint::Parse("WobbleScene", error);
        run.machine.data = [] { return zb::MakeBuiltinPackSource(); };
        run.at_start = [](const zb::Machine&) { throw zb::ProgramExit{0}; };  // the end of it
        zb::Session session(front, std::move(run));
        const int code = session.Run();
        if (code != 0 || session.machine().retraces == 0) {
            st.SkipWithError("the show did not reach the wobble");
            return;
        }
        reached_at = session.machine().now;
    }
    st.counters["show_s"] = double(reached_at) / zb::kDotsPerSecond;
}
ZB_BENCHMARK(BM_StartAtWobble)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();
