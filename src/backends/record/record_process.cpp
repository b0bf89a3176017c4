/*
 * Runs helper programs through posix_spawn and feeds them through a pipe. A ChildProcess carries
 * the state from call to call: StartChild fills it in, FinishChild or KillChild closes the pipe
 * and reaps the process, and what has been released goes back to -1, so that a repeated call finds
 * nothing to do. The log outlives FinishChild, so that ChildLog can still read it before
 * CloseChildLog. A wait given a stop condition asks it again about every 20 ms.
 */
#include "backends/record/record_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <thread>

extern char** environ;

namespace zb {

namespace {
// The file type is checked too, because a folder usually passes the X_OK test.
bool IsExecutableFile(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
           ::access(path.c_str(), X_OK) == 0;
}

// Exit code 3 stays 3; death by SIGKILL (9) gives 137, the same as a child that exits with 137
// itself.
int StatusCode(int status) {
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    return -1;
}

// How often a wait looks at its stop condition.
constexpr auto kPollStep = std::chrono::milliseconds(20);
}  // namespace

std::string FindExecutable(const std::string& program) {
    if (program.empty()) return {};
    if (program.find('/') != std::string::npos) return IsExecutableFile(program) ? program : "";
    const char* path = std::getenv("PATH");
    const std::string dirs = path ? path : "/usr/bin:/bin";
    size_t pos = 0;
    // `<=` also visits the empty entry after a trailing colon: "/bin:" has size 5, the second
    // round starts at 5 and tries the current folder.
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
    // Close-on-exec keeps the write end out of other children; one that held it would keep this
    // child from seeing the end of its input.
    if (pipe_stdin && ::pipe2(fds, O_CLOEXEC) != 0) return child;
    // A file never fills up like an unread pipe, so the child cannot block on its messages.
    // Without one (-1) the child keeps the program's own standard error.
    const int log = ::memfd_create("zembrola-ffmpeg-log", MFD_CLOEXEC);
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
    if (log >= 0) posix_spawn_file_actions_adddup2(&fa, log, 2);
    // The encoder gets a process group of its own: a Ctrl+C in the terminal then reaches only
    // the program, which stops the show and decides what becomes of the recording. It starts
    // with the default signal actions and none blocked, whatever the program has set.
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    posix_spawnattr_setpgroup(&attr, 0);
    sigset_t all, none;
    sigfillset(&all);
    sigemptyset(&none);
    posix_spawnattr_setsigdefault(&attr, &all);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setflags(
        &attr, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
    pid_t pid = -1;
    const int rc = ::posix_spawn(&pid, args[0], &fa, &attr, args.data(), environ);
    posix_spawnattr_destroy(&attr);
    posix_spawn_file_actions_destroy(&fa);
    // With the read end still open here, a write after the child's death would find a full pipe
    // instead of failing with EPIPE.
    if (pipe_stdin) ::close(fds[0]);
    if (rc != 0) {
        if (pipe_stdin) ::close(fds[1]);
        if (log >= 0) ::close(log);
        return child;
    }
    child.pid = pid;
    child.log_fd = log;
    if (pipe_stdin) {
        // A larger pipe means fewer switches between the show and the encoder. The write end
        // does not block, so that a writer can give up on an encoder that stopped reading.
        ::fcntl(fds[1], F_SETPIPE_SZ, 1 << 20);
        ::fcntl(fds[1], F_SETFL, ::fcntl(fds[1], F_GETFL) | O_NONBLOCK);
        child.stdin_fd = fds[1];
    }
    return child;
}

// Closing the pipe comes first: a child that reads to the end of its input would otherwise never
// exit. After kWaitStopped the pid is kept, so the caller can wait again or use KillChild.
int FinishChild(ChildProcess& child, const StopWaiting& stop) {
    if (child.stdin_fd >= 0) ::close(child.stdin_fd);
    child.stdin_fd = -1;
    if (child.pid <= 0) return -1;
    for (;;) {
        int status = 0;
        const pid_t r = ::waitpid(child.pid, &status, stop ? WNOHANG : 0);
        if (r == child.pid) {
            child.pid = -1;
            return StatusCode(status);
        }
        if (r < 0 && errno != EINTR) {
            child.pid = -1;
            return -1;
        }
        if (r == 0) {
            // Asked only after waitpid, so a `stop` that is always true still reaps a child that
            // has ended: a poll without waiting.
            if (stop()) return kWaitStopped;
            std::this_thread::sleep_for(kPollStep);
        }
    }
}

void KillChild(ChildProcess& child) {
    if (child.stdin_fd >= 0) ::close(child.stdin_fd);
    child.stdin_fd = -1;
    // The check matters: kill with pid -1 would signal every process it may.
    if (child.pid > 0) {
        ::kill(child.pid, SIGKILL);
        while (::waitpid(child.pid, nullptr, 0) < 0 && errno == EINTR) {
        }
    }
    child.pid = -1;
    CloseChildLog(child);
}

std::string ChildLog(const ChildProcess& child) {
    std::string text;
    if (child.log_fd < 0) return text;
    char buf[4096];
    off_t at = 0;
    while (text.size() < 65536) {
        // pread leaves the file offset alone; the child shares it and writes there.
        const ssize_t n = ::pread(child.log_fd, buf, sizeof buf, at);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        text.append(buf, static_cast<size_t>(n));
        at += n;
    }
    return text;
}

void CloseChildLog(ChildProcess& child) {
    if (child.log_fd >= 0) ::close(child.log_fd);
    child.log_fd = -1;
}

bool WriteAll(int fd, const void* data, size_t bytes, const StopWaiting& stop) {
    iovec piece{const_cast<void*>(data), bytes};
    return WriteAllPieces(fd, &piece, 1, stop);
}

// On false, part of the data may already be written. A vanished reader gives false only while
// SIGPIPE is ignored; otherwise the signal comes first.
bool WriteAllPieces(int fd, iovec* pieces, size_t count, const StopWaiting& stop) {
#if defined(IOV_MAX)
    constexpr size_t kMaxPieces = IOV_MAX;
#else
    constexpr size_t kMaxPieces = 16;  // the least POSIX allows
#endif
    size_t i = 0;
    const auto skip_empty = [&] {
        while (i < count && pieces[i].iov_len == 0) ++i;
    };
    // Were only empty pieces left, writev would return 0 and the loop would never advance.
    skip_empty();
    while (i < count) {
        const size_t batch = std::min(count - i, kMaxPieces);
        const ssize_t n = ::writev(fd, pieces + i, static_cast<int>(batch));
        if (n < 0) {
            if (errno == EINTR) continue;
            if (errno != EAGAIN && errno != EWOULDBLOCK) return false;
            if (stop && stop()) return false;
            pollfd pfd{fd, POLLOUT, 0};
            ::poll(&pfd, 1, static_cast<int>(kPollStep.count()));
            continue;
        }
        // Past the pieces written in full; the first one not written in full loses its start.
        auto left = static_cast<size_t>(n);
        while (left > 0 && i < count && left >= pieces[i].iov_len) left -= pieces[i++].iov_len;
        // With pieces of 100 and 50 bytes and 120 written, the second moves on by 20 and keeps 30.
        if (left > 0 && i < count) {
            pieces[i].iov_base = static_cast<uint8_t*>(pieces[i].iov_base) + left;
            pieces[i].iov_len -= left;
        }
        skip_empty();
    }
    return true;
}

}  // namespace zb
