#include "support/child_process.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <thread>

#include "support/run_program.h"

extern char** environ;

namespace zb::test {
namespace {

std::string EnvName(const std::string& entry) {
    return entry.substr(0, entry.find('='));
}

std::vector<std::string> ChildEnvironment(const ChildOptions& o) {
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        const std::string entry = *e, name = EnvName(entry);
        bool drop = false;
        for (const auto& u : o.unset_env) drop |= name == u;
        for (const auto& s : o.set_env) drop |= name == EnvName(s);
        if (!drop) env.push_back(entry);
    }
    env.insert(env.end(), o.set_env.begin(), o.set_env.end());
    return env;
}

// A fresh file for collected output.
std::filesystem::path CollectFile() {
    std::string name = (std::filesystem::temp_directory_path() / "zembrola-child-XXXXXX").string();
    const int fd = mkstemp(name.data());
    if (fd < 0) return "/dev/null";
    close(fd);
    return name;
}

int StatusCode(int status) {
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    return -1;
}

}  // namespace

Child::~Child() {
    Kill();
    std::error_code ec;
    if (own_out_) std::filesystem::remove(out_, ec);
    if (own_err_) std::filesystem::remove(err_, ec);
}

bool Child::Start(const std::vector<std::string>& args, const ChildOptions& options) {
    Kill();
    if (args.empty()) return false;
    own_out_ = options.stdout_file.empty();
    own_err_ = options.stderr_file.empty();
    out_ = own_out_ ? CollectFile() : options.stdout_file;
    err_ = own_err_ ? CollectFile() : options.stderr_file;

    std::vector<char*> argv, envp;
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    const std::vector<std::string> env = ChildEnvironment(options);
    for (const auto& e : env) envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);

    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&fa, 1, out_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&fa, 2, err_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (!options.cwd.empty()) posix_spawn_file_actions_addchdir_np(&fa, options.cwd.c_str());
    pid_t pid = -1;
    const int rc = options.search_path
                       ? posix_spawnp(&pid, argv[0], &fa, nullptr, argv.data(), envp.data())
                       : posix_spawn(&pid, argv[0], &fa, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&fa);
    pid_ = rc == 0 ? pid : -1;
    return pid_ > 0;
}

std::optional<int> Child::Wait(std::chrono::milliseconds timeout) {
    if (pid_ <= 0) return -1;
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        int status = 0;
        const pid_t r = waitpid(pid_, &status, WNOHANG);
        if (r == pid_) {
            pid_ = -1;
            return StatusCode(status);
        }
        if (r < 0) {
            pid_ = -1;
            return -1;
        }
        if (std::chrono::steady_clock::now() >= deadline) return std::nullopt;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

int Child::Wait() {
    if (pid_ <= 0) return -1;
    int status = 0;
    const pid_t r = waitpid(pid_, &status, 0);
    pid_ = -1;
    return r < 0 ? -1 : StatusCode(status);
}

void Child::Kill() {
    if (pid_ <= 0) return;
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
}

void Child::Signal(int sig) {
    if (pid_ > 0) kill(pid_, sig);
}

std::string Child::Out() const {
    return ReadText(out_);
}
std::string Child::Err() const {
    return ReadText(err_);
}

ChildResult RunChild(const std::vector<std::string>& args, const ChildOptions& options) {
    Child child;
    ChildResult r;
    if (!child.Start(args, options)) return r;
    r.exit_code = child.Wait();
    r.out = child.Out();
    r.err = child.Err();
    return r;
}

bool HaveProgram(const std::string& name) {
    const char* path = std::getenv("PATH");
    const std::string dirs = path ? path : "/usr/bin:/bin";
    for (size_t start = 0; start <= dirs.size();) {
        const size_t end = std::min(dirs.find(':', start), dirs.size());
        const std::filesystem::path candidate =
            std::filesystem::path(dirs.substr(start, end - start)) / name;
        if (access(candidate.c_str(), X_OK) == 0) return true;
        start = end + 1;
    }
    return false;
}

}  // namespace zb::test
