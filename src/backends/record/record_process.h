// Child processes for the recorder: started from an argument vector (never a shell), with an
// optional pipe to their standard input and their standard error kept for the recorder to read.
// Every wait can be cut short, so that a signal is acted on whatever the child does.
#pragma once
#include <sys/types.h>
#include <sys/uio.h>

#include <functional>
#include <string>
#include <vector>

namespace zb {

// The full path of `program` found through PATH (or `program` itself when it names a path);
// empty when there is no such executable.
std::string FindExecutable(const std::string& program);

struct ChildProcess {
    pid_t pid = -1;
    int stdin_fd = -1;  // write end of the pipe to the child's standard input, or -1
    int log_fd = -1;    // a memory file that holds the child's standard error, or -1
};

// Polled while a wait would block: true ends the wait.
using StopWaiting = std::function<bool()>;

// Starts argv[0] (a full path) with `argv`. With `pipe_stdin` the child reads a pipe whose
// (non-blocking) write end is returned; otherwise its standard input is /dev/null. The child's
// standard output goes to /dev/null, its standard error to a memory file (ChildLog). pid -1 on
// failure.
ChildProcess StartChild(const std::vector<std::string>& argv, bool pipe_stdin);

// FinishChild's answer when `stop` ended the wait (the child still runs).
constexpr int kWaitStopped = -2;

// Closes the pipe (if any) and waits; the exit code, or 128 + signal, or -1 (no child), or
// kWaitStopped when `stop` said so first.
int FinishChild(ChildProcess& child, const StopWaiting& stop = {});
// Kills the child (SIGKILL) and waits for it; closes its pipe and log.
void KillChild(ChildProcess& child);
// What the child has written to its standard error (at most 64 KiB).
std::string ChildLog(const ChildProcess& child);
// Closes the log (after KillChild or FinishChild).
void CloseChildLog(ChildProcess& child);

// Writes all of `data`; false when the reader has gone, or when `stop` says so while the pipe
// is full.
bool WriteAll(int fd, const void* data, size_t bytes, const StopWaiting& stop = {});
// The same for the `count` pieces of `pieces` in order (writev, as many pieces a call as the
// system takes); `pieces` is used up: the entries are changed as they are written.
bool WriteAllPieces(int fd, iovec* pieces, size_t count, const StopWaiting& stop = {});

}  // namespace zb
