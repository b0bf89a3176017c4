#include "backends/record/record_process.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>

extern char** environ;

namespace zb {

namespace {
bool IsExecutableFile(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
           ::access(path.c_str(), X_OK) == 0;
}
}  // namespace

std::string FindExecutable(const std::string& program) {
    if (program.empty()) return {};
    if (program.find('/') != std::string::npos) return IsExecutableFile(program) ? program : "";
    const char* path = std::getenv("PATH");
    const std::string dirs = path ? path : "/usr/bin:/bin";
    size_t pos = 0;
    while (pos <= dirs.size()) {
        size_t colon = dirs.find(':', pos);
        if (colon == std::string::npos) colon = dirs.size();
        // Built piece by piece: GCC 12 warns falsely (-Wrestrict) about `dir + "/" + program`.
        std::string candidate = colon > pos ? dirs.substr(pos, colon - pos) : std::string(".");
        candidate.push_back('/');
        candidate.append(program);
        if (IsExecutableFile(candidate)) return candidate;
        pos = colon + 1;
    }
    return {};
}

ChildProcess StartChild(const std::vector<std::string>& argv, bool pipe_stdin) {
    ChildProcess child;
    if (argv.empty()) return child;
    int fds[2] = {-1, -1};
    if (pipe_stdin && ::pipe2(fds, O_CLOEXEC) != 0) return child;
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);

    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    if (pipe_stdin) {
        posix_spawn_file_actions_adddup2(&fa, fds[0], 0);
    } else {
        posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
    }
    posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
    // The encoder gets a process group of its own: a Ctrl+C in the terminal then reaches only
    // the program, which stops the show and still finishes the video recorded so far.
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    posix_spawnattr_setpgroup(&attr, 0);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP);
    pid_t pid = -1;
    const int rc = ::posix_spawn(&pid, args[0], &fa, &attr, args.data(), environ);
    posix_spawnattr_destroy(&attr);
    posix_spawn_file_actions_destroy(&fa);
    if (pipe_stdin) ::close(fds[0]);
    if (rc != 0) {
        if (pipe_stdin) ::close(fds[1]);
        return child;
    }
    child.pid = pid;
    if (pipe_stdin) {
        // A larger pipe means fewer switches between the show and the encoder.
        ::fcntl(fds[1], F_SETPIPE_SZ, 1 << 20);
        child.stdin_fd = fds[1];
    }
    return child;
}

int FinishChild(ChildProcess& child) {
    if (child.stdin_fd >= 0) ::close(child.stdin_fd);
    child.stdin_fd = -1;
    if (child.pid <= 0) return -1;
    int status = 0;
    pid_t r;
    do {
        r = ::waitpid(child.pid, &status, 0);
    } while (r < 0 && errno == EINTR);
    child.pid = -1;
    if (r < 0) return -1;
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    return -1;
}

bool WriteAll(int fd, const void* data, size_t bytes) {
    const auto* p = static_cast<const uint8_t*>(data);
    while (bytes > 0) {
        const ssize_t n = ::write(fd, p, bytes);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        p += n;
        bytes -= static_cast<size_t>(n);
    }
    return true;
}

}  // namespace zb
