// Runs the built program as a child process (argument vector, no shell) and collects its exit
// code, standard output, standard error and trace.
#pragma once
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

extern char** environ;

namespace zb::test {

struct RunResult {
    int exit_code = -1;
    std::string out, err;
    std::vector<std::string> trace;  // lines of the trace file, when one was asked for
};

inline std::string ReadText(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

inline std::filesystem::path TempDir(const std::string& tag) {
    auto dir = std::filesystem::temp_directory_path() /
               ("zembrola-" + tag + "-" + std::to_string(::getpid()));
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    return dir;
}

// Starts `args` (argv[0] looked up on PATH when `search_path`), standard input from
// /dev/null and standard output and error into the given files, and waits for it. Returns its
// exit code (128 + signal when killed), or -1 when it could not start.
inline int SpawnAndWait(std::vector<std::string> args, const std::filesystem::path& out,
                        const std::filesystem::path& err, bool search_path = false) {
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&fa, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&fa, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    pid_t pid = 0;
    const int rc = search_path ? posix_spawnp(&pid, argv[0], &fa, nullptr, argv.data(), environ)
                               : posix_spawn(&pid, argv[0], &fa, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&fa);
    if (rc != 0) return -1;
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// Runs ZEMBROLA_BIN with `args` in `work_dir`; adds --trace when `with_trace`.
inline RunResult RunProgram(std::vector<std::string> args, const std::filesystem::path& work_dir,
                            bool with_trace = true) {
    RunResult r;
    const auto out = work_dir / "stdout.txt", err = work_dir / "stderr.txt",
               trace = work_dir / "trace.log";
    std::filesystem::remove(trace);
    if (with_trace) {
        args.push_back("--trace");
        args.push_back(trace.string());
    }
    args.insert(args.begin(), ZEMBROLA_BIN);
    const auto cwd = std::filesystem::current_path();
    std::filesystem::current_path(work_dir);
    r.exit_code = SpawnAndWait(std::move(args), out, err);
    std::filesystem::current_path(cwd);
    if (r.exit_code < 0) return r;
    r.out = ReadText(out);
    r.err = ReadText(err);
    std::istringstream lines(ReadText(trace));
    for (std::string line; std::getline(lines, line);) r.trace.push_back(line);
    return r;
}

// Retrace count of the first trace line "N <event> <arg>" with that event and argument; -1 if none.
inline long TraceRetrace(const RunResult& r, const std::string& event, const std::string& arg) {
    const std::string tail = " " + event + (arg.empty() ? "" : " " + arg);
    for (const auto& line : r.trace) {
        const auto sp = line.find(' ');
        if (sp != std::string::npos && line.substr(sp) == tail)
            return std::stol(line.substr(0, sp));
    }
    return -1;
}

}  // namespace zb::test
