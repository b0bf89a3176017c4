// The OS layer on POSIX systems (Linux; the browser build takes the file calls).
#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <thread>

#include "os/os.h"

extern char** environ;

namespace zb::os {

namespace {
int Fd(intptr_t h) {
    return static_cast<int>(h);
}
}  // namespace

// ---- Files --------------------------------------------------------------------------------

OutputFile::~OutputFile() {
    Close();
}

int OutputFile::Open(const std::string& path, Opening how) {
    Close();
    int flags = O_WRONLY | O_CLOEXEC;
    if (how == Opening::Replace) flags |= O_CREAT | O_TRUNC;
    if (how == Opening::New) flags |= O_CREAT | O_EXCL;
    // A pipe nobody reads is a failure at once (ENXIO), not a wait for ever.
    if (how == Opening::Existing) flags |= O_NONBLOCK | O_NOCTTY;
    const int fd = ::open(path.c_str(), flags, 0666);
    if (fd < 0) return errno;
    if (how == Opening::Existing) ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    struct stat st {};
    seekable_ = ::fstat(fd, &st) == 0 && !S_ISFIFO(st.st_mode) && !S_ISSOCK(st.st_mode) &&
                ::lseek(fd, 0, SEEK_CUR) >= 0;
    handle_ = fd;
    return 0;
}

int OutputFile::Write(const void* data, size_t size, size_t& done) {
    done = 0;
    if (handle_ == kNone) return EBADF;
    while (done < size) {
        const ssize_t n =
            ::write(Fd(handle_), static_cast<const uint8_t*>(data) + done, size - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return n < 0 ? errno : EIO;
        done += static_cast<size_t>(n);
    }
    return 0;
}

int OutputFile::WriteAt(const void* data, size_t size, uint64_t offset, size_t& done) {
    done = 0;
    if (handle_ == kNone) return EBADF;
    while (done < size) {
        const ssize_t n = ::pwrite(Fd(handle_), static_cast<const uint8_t*>(data) + done,
                                   size - done, static_cast<off_t>(offset + done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return n < 0 ? errno : EIO;
        done += static_cast<size_t>(n);
    }
    return 0;
}

int OutputFile::Truncate(uint64_t size) {
    if (handle_ == kNone) return EBADF;
    return ::ftruncate(Fd(handle_), static_cast<off_t>(size)) == 0 ? 0 : errno;
}

int OutputFile::Close() {
    if (handle_ == kNone) return 0;
    const int fd = Fd(handle_);
    handle_ = kNone;
    seekable_ = false;
    return ::close(fd) == 0 ? 0 : errno;
}

std::FILE* OpenStream(const std::string& path, const char* mode) {
    return std::fopen(path.c_str(), mode);
}

int ReplaceRename(const std::string& from, const std::string& to) {
    return std::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
}

int RemoveFile(const std::string& path) {
    return ::unlink(path.c_str()) == 0 ? 0 : errno;
}

int WriteAccess(const std::filesystem::path& path, bool folder) {
    return ::access(path.c_str(), folder ? W_OK | X_OK : W_OK) == 0 ? 0 : errno;
}

bool IdentifyFile(const std::string& path, FileIdentity& id) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return false;
    id.device = static_cast<uint64_t>(st.st_dev);
    id.number = static_cast<uint64_t>(st.st_ino);
    id.character_device = S_ISCHR(st.st_mode);
    return true;
}

std::filesystem::path PathOf(const std::string& utf8) {
    return std::filesystem::path(utf8);
}

std::string Utf8Of(const std::filesystem::path& path) {
    return path.string();
}

long ProcessId() {
    return static_cast<long>(::getpid());
}

// ---- Interrupts ----------------------------------------------------------------------------

void InstallInterruptHandlers(void (*on_interrupt)(int number)) {
    struct sigaction stop {};
    stop.sa_handler = on_interrupt;
    sigemptyset(&stop.sa_mask);
    for (int sig : {SIGINT, SIGTERM, SIGHUP}) sigaction(sig, &stop, nullptr);
    static_assert(SIGINT == kInterrupt && SIGTERM == kTerminate && SIGHUP == kHangUp);
    std::signal(SIGPIPE, SIG_IGN);
    std::signal(SIGXFSZ, SIG_IGN);
}

// ---- Processors and time -------------------------------------------------------------------

int UsableCpus() {
#if defined(__linux__)
    cpu_set_t set;
    if (::sched_getaffinity(0, sizeof set, &set) == 0) return std::max(1, CPU_COUNT(&set));
#endif
    return std::max(1, static_cast<int>(std::thread::hardware_concurrency()));
}

double ProcessCpuSeconds() {
    rusage ru{};
    if (::getrusage(RUSAGE_SELF, &ru) != 0) return 0.0;
    auto secs = [](const timeval& tv) { return double(tv.tv_sec) + double(tv.tv_usec) * 1e-6; };
    return secs(ru.ru_utime) + secs(ru.ru_stime);
}

std::tm LocalTime(std::time_t t) {
    std::tm local{};
    ::localtime_r(&t, &local);
    return local;
}

// ---- The user's folders ----------------------------------------------------------------------

std::string KnownFolder(UserFolder) {
    return {};
}

// ---- Arguments and console -----------------------------------------------------------------

std::vector<std::string> Arguments(int argc, char** argv) {
    return std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + std::max(argc, 0));
}

bool PrepareStandardStreams() {
    bool stdout_closed = false;
    for (int fd = 0; fd <= 2; ++fd) {
        if (::fcntl(fd, F_GETFD) >= 0 || errno != EBADF) continue;
        if (fd == 1) stdout_closed = true;
        // The lowest free number: `fd` itself, as the ones below it are open.
        const int opened = ::open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
        if (opened >= 0 && opened != fd) ::close(opened);
    }
    return stdout_closed;
}

// ---- Child processes -----------------------------------------------------------------------

namespace {
bool IsExecutableFile(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
           ::access(path.c_str(), X_OK) == 0;
}

int StatusCode(int status) {
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    return -1;
}

// How often a wait looks at its stop condition.
constexpr auto kPollStep = std::chrono::milliseconds(20);

// A file for the child's standard error: in memory where the system has such files.
int LogFile() {
#if defined(__linux__)
    return ::memfd_create("zembrola-ffmpeg-log", MFD_CLOEXEC);
#else
    char name[] = "/tmp/zembrola-log-XXXXXX";
    const int fd = ::mkstemp(name);
    if (fd >= 0) ::unlink(name);
    return fd;
#endif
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
    // A vanished child shows up as a failed write, not as a signal that ends the program.
    if (pipe_stdin) std::signal(SIGPIPE, SIG_IGN);
    int fds[2] = {-1, -1};
    if (pipe_stdin && ::pipe2(fds, O_CLOEXEC) != 0) return child;
    const int log = LogFile();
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
    if (pipe_stdin) ::close(fds[0]);
    if (rc != 0) {
        if (pipe_stdin) ::close(fds[1]);
        if (log >= 0) ::close(log);
        return child;
    }
    child.process = pid;
    child.log = log;
    if (pipe_stdin) {
        // A larger pipe means fewer switches between the show and the encoder. The write end
        // does not block, so that a writer can give up on an encoder that stopped reading.
#if defined(F_SETPIPE_SZ)
        ::fcntl(fds[1], F_SETPIPE_SZ, 1 << 20);
#endif
        ::fcntl(fds[1], F_SETFL, ::fcntl(fds[1], F_GETFL) | O_NONBLOCK);
        child.stdin_pipe = fds[1];
    }
    return child;
}

void ClosePipe(ChildProcess& child) {
    if (child.stdin_pipe >= 0) ::close(Fd(child.stdin_pipe));
    child.stdin_pipe = kNoHandle;
}

int FinishChild(ChildProcess& child, const StopWaiting& stop) {
    ClosePipe(child);
    if (child.process <= 0) return -1;
    const auto pid = static_cast<pid_t>(child.process);
    for (;;) {
        int status = 0;
        const pid_t r = ::waitpid(pid, &status, stop ? WNOHANG : 0);
        if (r == pid) {
            child.process = kNoHandle;
            return StatusCode(status);
        }
        if (r < 0 && errno != EINTR) {
            child.process = kNoHandle;
            return -1;
        }
        if (r == 0) {
            if (stop()) return kWaitStopped;
            std::this_thread::sleep_for(kPollStep);
        }
    }
}

void KillChild(ChildProcess& child) {
    ClosePipe(child);
    if (child.process > 0) {
        const auto pid = static_cast<pid_t>(child.process);
        ::kill(pid, SIGKILL);
        while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
        }
    }
    child.process = kNoHandle;
    CloseChildLog(child);
}

std::string ChildLog(const ChildProcess& child) {
    std::string text;
    if (child.log < 0) return text;
    char buf[4096];
    off_t at = 0;
    while (text.size() < 65536) {
        const ssize_t n = ::pread(Fd(child.log), buf, sizeof buf, at);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        text.append(buf, static_cast<size_t>(n));
        at += n;
    }
    return text;
}

void CloseChildLog(ChildProcess& child) {
    if (child.log >= 0) ::close(Fd(child.log));
    child.log = kNoHandle;
}

bool WriteAll(Handle pipe, const void* data, size_t bytes, const StopWaiting& stop) {
    Piece piece{data, bytes};
    return WritePieces(pipe, &piece, 1, stop);
}

bool WritePieces(Handle pipe, Piece* pieces, size_t count, const StopWaiting& stop) {
#if defined(IOV_MAX)
    constexpr size_t kMaxPieces = IOV_MAX;
#else
    constexpr size_t kMaxPieces = 16;  // the least POSIX allows
#endif
    if (pipe < 0) return false;
    const int fd = Fd(pipe);
    std::vector<iovec> batch;
    size_t i = 0;
    const auto skip_empty = [&] {
        while (i < count && pieces[i].size == 0) ++i;
    };
    skip_empty();
    while (i < count) {
        batch.clear();
        for (size_t k = i; k < count && batch.size() < kMaxPieces; ++k)
            batch.push_back(iovec{const_cast<void*>(pieces[k].data), pieces[k].size});
        const ssize_t n = ::writev(fd, batch.data(), static_cast<int>(batch.size()));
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
        while (left > 0 && i < count && left >= pieces[i].size) left -= pieces[i++].size;
        if (left > 0 && i < count) {
            pieces[i].data = static_cast<const uint8_t*>(pieces[i].data) + left;
            pieces[i].size -= left;
        }
        skip_empty();
    }
    return true;
}

PipeWriter::PipeWriter(Handle pipe, Lending lending)
    : pipe_(pipe), lend_(lending == Lending::Allowed) {}

bool PipeWriter::Write(Piece* pieces, size_t count, const StopWaiting& stop) {
    if (pipe_ < 0) return false;
    size_t i = 0;
#if defined(__linux__)
    // vmsplice without SPLICE_F_GIFT: the pipe takes references to the pages of every piece
    // (one pipe buffer a page, at most), and the reader copies out of them. The pages are
    // ours again once the reader has read them (WaitReadPast).
    const int fd = Fd(pipe_);
    const auto skip_empty = [&] {
        while (i < count && pieces[i].size == 0) ++i;
    };
    skip_empty();
    std::vector<iovec> batch;
    while (lend_ && i < count) {
        batch.clear();
        for (size_t k = i; k < count && batch.size() < static_cast<size_t>(IOV_MAX); ++k)
            batch.push_back(iovec{const_cast<void*>(pieces[k].data), pieces[k].size});
        const ssize_t n = ::vmsplice(fd, batch.data(), batch.size(), SPLICE_F_NONBLOCK);
        if (n < 0) {
            if (errno == EINTR) continue;
            if (errno == EAGAIN) {
                if (stop && stop()) return false;
                pollfd pfd{fd, POLLOUT, 0};
                ::poll(&pfd, 1, static_cast<int>(kPollStep.count()));
                continue;
            }
            if (errno == EPIPE) return false;  // the reader has gone
            // Not a pipe, or a kernel without vmsplice: the rest is copied.
            lend_ = false;
            break;
        }
        written_ += static_cast<uint64_t>(n);
        lent_ += static_cast<uint64_t>(n);
        lent_end_ = written_;
        auto left = static_cast<size_t>(n);
        while (left > 0 && i < count && left >= pieces[i].size) left -= pieces[i++].size;
        if (left > 0 && i < count) {
            pieces[i].data = static_cast<const uint8_t*>(pieces[i].data) + left;
            pieces[i].size -= left;
        }
        skip_empty();
    }
#endif
    if (i == count) return true;
    uint64_t rest = 0;
    for (size_t k = i; k < count; ++k) rest += pieces[k].size;
    if (!WritePieces(pipe_, pieces + i, count - i, stop)) return false;
    written_ += rest;
    return true;
}

bool PipeWriter::WaitReadPast(uint64_t offset, const StopWaiting& stop) {
    // Only the bytes lent are the writer's memory; copied bytes are the pipe's own.
    const uint64_t needed = std::min(offset, lent_end_);
    if (needed == 0) return true;
    if (pipe_ < 0) return false;
#if defined(__linux__)
    // FIONREAD counts the bytes in the pipe's buffers that the reader has not taken; a buffer
    // drops its page once the reader has read all of it. Everything before written_ - unread
    // has been read, so its pages are no longer in the pipe. (The pipe's capacity, F_GETPIPE_SZ,
    // bounds the unread bytes too, but the reader could resize the pipe: the count is exact.)
    const int fd = Fd(pipe_);
    for (;;) {
        int unread = 0;
        if (::ioctl(fd, FIONREAD, &unread) != 0 || unread < 0) return false;
        if (written_ - static_cast<uint64_t>(unread) >= needed) return true;
        if (stop && stop()) return false;
        // Sleeps a millisecond, or less when the reader has gone (POLLERR on the write end).
        pollfd pfd{fd, 0, 0};
        if (::poll(&pfd, 1, 1) > 0 && (pfd.revents & (POLLERR | POLLNVAL))) return false;
    }
#else
    return false;                      // nothing is lent here
#endif
}

}  // namespace zb::os
