// Child processes for the recorder: started from an argument vector (never a shell), with an
// optional pipe to their standard input.
#pragma once
#include <sys/types.h>

#include <string>
#include <vector>

namespace zb {

// The full path of `program` found through PATH (or `program` itself when it names a path);
// empty when there is no such executable.
std::string FindExecutable(const std::string& program);

struct ChildProcess {
    pid_t pid = -1;
    int stdin_fd = -1;  // write end of the pipe to the child's standard input, or -1
};

// Starts argv[0] (a full path) with `argv`. With `pipe_stdin` the child reads a pipe whose
// write end is returned; otherwise its standard input is /dev/null. The child's standard
// output goes to /dev/null, its standard error is inherited. pid -1 on failure.
ChildProcess StartChild(const std::vector<std::string>& argv, bool pipe_stdin);

// Closes the pipe (if any) and waits; the exit code, or 128 + signal, or -1.
int FinishChild(ChildProcess& child);

// Writes all of `data`; false when the reader has gone.
bool WriteAll(int fd, const void* data, size_t bytes);

}  // namespace zb
