// The whole show headless (no dumps, no trace) on the instant machine: show seconds per
// wall-clock second, and its time over the copy bound (one vector copy of a 64000-byte frame
// per display frame); the same show from a data folder on disk against the built-in pack.
// Runs the built program (beside this binary) as a child process with an argument vector. And
// how long a run started at the wobble takes to get there, in this process.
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
    const int rc = posix_spawnp(&pid, argv[0], &fa, nullptr, argv.data(), environ);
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
    if (Run({program, "--headless", "--machine", "instant", "--keys", "5,x,x,x", "--seed", "1",
             "--clock", "12:00:00", "--trace", trace.string(), "--trace-frames"})) {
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
        if (!Run({program, "--headless", "--machine", "instant", "--keys", "5,x,x,x", "--seed", "1",
                  "--clock", "12:00:00"})) {
            st.SkipWithError("the show failed");
            return;
        }
        wall += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    }
    st.counters["show_s"] = show_seconds;
    st.counters["x_realtime"] = show_seconds * double(st.iterations()) / wall;
    st.counters["x_copy_bound"] =
        wall / double(st.iterations()) / (double(frames) * zb::bench::CopySeconds(64000));
}
BENCHMARK(BM_WholeShowHeadless)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

double SecondsOf(const std::vector<std::string>& args) {
    const auto t0 = std::chrono::steady_clock::now();
    if (!Run(args)) return -1;
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// The whole show with its files read from a data folder on disk (the pack written out by
// zembrola-packgen) and from the built-in pack, in turns: x_pack, the folder's time over the
// pack's (what reading the files from disk costs).
void BM_DataFolderAgainstPack(benchmark::State& st) {
    const std::string program = ProgramPath().string();
    const auto dir = std::filesystem::temp_directory_path() /
                     ("zembrola-databench-" + std::to_string(::getpid()));
    const std::string packgen = (ProgramPath().parent_path() / "zembrola-packgen").string();
    if (!Run({packgen, "--out", dir.string()})) {
        st.SkipWithError("cannot write the pack");
        return;
    }
    const std::vector<std::string> pack = {program,   "--headless", "--machine", "instant",
                                           "--keys",  "5,x,x,x",    "--seed",    "1",
                                           "--clock", "12:00:00"};
    std::vector<std::string> folder = pack;
    folder.insert(folder.end(), {"--data", dir.string()});
    double pack_s = 0, folder_s = 0;
    for (auto _ : st) {
        const double a = SecondsOf(folder), b = SecondsOf(pack);
        if (a < 0 || b < 0) {
            st.SkipWithError("a run failed");
            break;
        }
        folder_s += a, pack_s += b;
    }
    std::filesystem::remove_all(dir);
    if (pack_s > 0) st.counters["x_pack"] = folder_s / pack_s;
}
BENCHMARK(BM_DataFolderAgainstPack)->Unit(benchmark::kMillisecond)->Iterations(9)->UseRealTime();

// The whole show traced with a hash of every retrace's picture (--trace-frames) and traced
// without, in turns: x_plain, the first's time over the second's.
void BM_TraceFramesAgainstPlain(benchmark::State& st) {
    const std::string program = ProgramPath().string();
    const auto trace = std::filesystem::temp_directory_path() /
                       ("zembrola-tracebench-" + std::to_string(::getpid()) + ".log");
    const std::vector<std::string> plain = {program,   "--headless", "--machine", "instant",
                                            "--keys",  "5,x,x,x",    "--seed",    "1",
                                            "--clock", "12:00:00",   "--trace",   trace.string()};
    std::vector<std::string> hashed = plain;
    hashed.push_back("--trace-frames");
    double plain_s = 0, hashed_s = 0;
    for (auto _ : st) {
        const double a = SecondsOf(hashed), b = SecondsOf(plain);
        if (a < 0 || b < 0) {
            st.SkipWithError("a run failed");
            break;
        }
        hashed_s += a, plain_s += b;
    }
    std::filesystem::remove(trace);
    if (plain_s > 0) st.counters["x_plain"] = hashed_s / plain_s;
}
BENCHMARK(BM_TraceFramesAgainstPlain)->Unit(benchmark::kMillisecond)->Iterations(15)->UseRealTime();

// The whole show with --wav (card 5: 22,050 Hz 16-bit stereo, 2-tap interpolation) against
// openmpt123 rendering the pack's module with the same settings, and the plain headless show,
// in turns. x_openmpt123: the --wav run over openmpt123's; mix_x_openmpt123: what --wav adds
// to the plain run over openmpt123's (the show renders the music only while it plays, about
// 171.6 s of the module's 177.7 s, and runs the show besides).
void BM_WavAgainstOpenmpt123(benchmark::State& st) {
    const std::string program = ProgramPath().string();
    const auto dir = std::filesystem::temp_directory_path() /
                     ("zembrola-wavbench-" + std::to_string(::getpid()));
    const std::string packgen = (ProgramPath().parent_path() / "zembrola-packgen").string();
    if (!Run({packgen, "--out", dir.string()})) {
        st.SkipWithError("cannot write the pack");
        return;
    }
    const std::string wav = (dir / "show.wav").string(), module = (dir / "kvor.GDM").string();
    const std::vector<std::string> show = {program,   "--headless", "--machine", "instant",
                                           "--keys",  "5,x,x,x",    "--seed",    "1",
                                           "--clock", "12:00:00"};
    std::vector<std::string> with_wav = show;
    with_wav.insert(with_wav.end(), {"--wav", wav});
    const std::vector<std::string> openmpt = {
        "openmpt123", "--render", "--samplerate", "22050",    "--channels", "2",
        "--no-float", "--stereo", "100",          "--dither", "0",          "--filter",
        "2",          "--force",  "-q",           module};
    double plain_s = 0, wav_s = 0, openmpt_s = 0;
    for (auto _ : st) {
        const double a = SecondsOf(show), b = SecondsOf(with_wav), c = SecondsOf(openmpt);
        if (a < 0 || b < 0 || c < 0) {
            st.SkipWithError("a run failed (is openmpt123 installed?)");
            break;
        }
        plain_s += a, wav_s += b, openmpt_s += c;
    }
    std::filesystem::remove_all(dir);
    if (openmpt_s <= 0) return;
    st.counters["x_openmpt123"] = wav_s / openmpt_s;
    st.counters["mix_x_openmpt123"] = (wav_s - plain_s) / openmpt_s;
}
BENCHMARK(BM_WavAgainstOpenmpt123)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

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
