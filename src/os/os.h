// The operating system under the program: the files it writes, the interrupts it stops for,
// processors and time, its arguments and console, and the encoder processes of the recorder.
// os_posix.cpp implements it for Linux (and the browser's file calls), os_win32.cpp for
// Windows. Paths are UTF-8 everywhere; errors are errno numbers (std::strerror gives the text).
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace zb::os {

// ---- Files --------------------------------------------------------------------------------

// How OutputFile::Open treats what is at the path.
enum class Opening {
    Replace,   // created, or emptied when it exists
    New,       // created; EEXIST when the name is taken
    Existing,  // only what is there (a file, a device, a pipe: a pipe nobody reads is ENXIO)
};

// A file written in binary (no line-end translation anywhere), by one thread at a time.
class OutputFile {
  public:
    OutputFile() = default;
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;
    ~OutputFile();

    // 0 or the error number; an open file is closed first.
    int Open(const std::string& path, Opening how);
    bool IsOpen() const { return handle_ != kNone; }
    // Written at offsets (a file, or a device that takes them), not a pipe or a socket.
    bool Seekable() const { return seekable_; }
    // Writes all of `size` bytes at the current end, or at `offset`; `done` counts what was
    // written before an error. 0 or the error number (EIO for a write that took nothing).
    int Write(const void* data, size_t size, size_t& done);
    int WriteAt(const void* data, size_t size, uint64_t offset, size_t& done);
    // Cuts (or extends) the file to `size` bytes.
    int Truncate(uint64_t size);
    // 0 or the error number the system reports for the last writes.
    int Close();

  private:
    static constexpr intptr_t kNone = -1;
    intptr_t handle_ = kNone;
    bool seekable_ = false;
};

// Opens a C stream on a UTF-8 path; `mode` is fopen's ("rb", "wb", ...: always binary).
std::FILE* OpenStream(const std::string& path, const char* mode);
// Renames `from` to `to`, replacing a file already called `to`: 0 or the error number.
int ReplaceRename(const std::string& from, const std::string& to);
// Removes a file: 0 or the error number.
int RemoveFile(const std::string& path);
// Whether this process may write the existing file `path` (`folder` false), or make files in
// the folder `path` (true): 0 or the error number.
int WriteAccess(const std::filesystem::path& path, bool folder);
// What an existing file is, to tell two names of one file: the same device and number.
struct FileIdentity {
    uint64_t device = 0, number = 0;
    bool character_device = false;  // a terminal, /dev/null, NUL: written in place
};
// False when `path` leads to nothing.
bool IdentifyFile(const std::string& path, FileIdentity& id);
// A UTF-8 name as a path of the system's own kind, and back.
std::filesystem::path PathOf(const std::string& utf8);
std::string Utf8Of(const std::filesystem::path& path);
// The process's number (unique among running processes: temporary names).
long ProcessId();

// ---- Interrupts ----------------------------------------------------------------------------

// The numbers passed to the interrupt handler, as POSIX numbers its signals (the program's exit
// code is 128 + number).
constexpr int kInterrupt = 2;   // Ctrl+C (SIGINT, CTRL_C_EVENT)
constexpr int kHangUp = 1;      // the terminal closed (SIGHUP)
constexpr int kTerminate = 15;  // SIGTERM; the console's Break, Close, Logoff and Shutdown
// `on_interrupt(number)` is called from the signal handler (or the console's handler thread):
// it may only set a flag. On Windows a console closed, a logoff or a shutdown waits there while
// the program finishes its outputs (the system ends the process after a few seconds). Writes
// to a closed pipe or past the file-size limit then fail with EPIPE or EFBIG instead of ending
// the program.
void InstallInterruptHandlers(void (*on_interrupt)(int number));
// The number a Windows console's control event (CTRL_C_EVENT 0, CTRL_BREAK_EVENT 1,
// CTRL_CLOSE_EVENT 2, CTRL_LOGOFF_EVENT 5, CTRL_SHUTDOWN_EVENT 6) is handled as; 0 for one the
// program leaves to the system.
constexpr int InterruptOfConsoleEvent(unsigned long event) {
    switch (event) {
        case 0:
            return kInterrupt;
        case 1:
        case 2:
        case 5:
        case 6:
            return kTerminate;
        default:
            return 0;
    }
}

// ---- Processors and time -------------------------------------------------------------------

// The processors this process may run on (at least 1).
int UsableCpus();
// The processor time this process has used, user and system, in seconds.
double ProcessCpuSeconds();
// `t` in the local time zone.
std::tm LocalTime(std::time_t t);

// ---- The user's folders ----------------------------------------------------------------------

// The folders of the user that the system itself keeps: on Windows its known folders, wherever
// the user or a sync service moved them (SHGetKnownFolderPath), in UTF-8; "" where the system
// keeps none (POSIX: the session reads the desktop's conventions instead) or cannot say.
enum class UserFolder { RoamingAppData, Pictures };
std::string KnownFolder(UserFolder folder);

// ---- Arguments and console -----------------------------------------------------------------

// The program's arguments after its name, in UTF-8 (on Windows read again from the wide command
// line: `argv` holds the ANSI code page's approximations).
std::vector<std::string> Arguments(int argc, char** argv);
// Readies standard input, output and error before any file is opened: on POSIX a stream the
// caller left closed is opened on /dev/null (so no output file takes its number); on Windows
// the program attaches to the console it was started from, where a stream is not redirected,
// and writes UTF-8 there. True when standard output was closed (what goes there is lost).
bool PrepareStandardStreams();

// ---- Child processes (the recorder's encoders) ---------------------------------------------

// The full path of `program` found through PATH (on Windows also with PATHEXT's endings), or
// `program` itself when it names a path; empty when there is no such executable.
std::string FindExecutable(const std::string& program);

// A file descriptor on POSIX, a HANDLE on Windows; kNoHandle when there is none.
using Handle = intptr_t;
constexpr Handle kNoHandle = -1;

struct ChildProcess {
    Handle process = kNoHandle;     // a pid, or the process's handle
    Handle stdin_pipe = kNoHandle;  // write end of the pipe to its standard input
    Handle log = kNoHandle;         // a file that holds its standard error
};

// Polled while a wait would block: true ends the wait.
using StopWaiting = std::function<bool()>;

// Starts argv[0] (a full path) with `argv` (each argument passed as it is: no shell). With
// `pipe_stdin` the child reads a pipe whose write end is kept; otherwise its standard input is
// the null device. Its standard output goes to the null device, its standard error to a
// temporary file (ChildLog). process -1 on failure. A Ctrl+C in the console reaches only the
// program, which decides what becomes of the child's work.
ChildProcess StartChild(const std::vector<std::string>& argv, bool pipe_stdin);
// FinishChild's answer when `stop` ended the wait (the child still runs).
constexpr int kWaitStopped = -2;
// Closes the pipe (if any) and waits; the exit code, or 128 + signal, or -1 (no child), or
// kWaitStopped when `stop` said so first.
int FinishChild(ChildProcess& child, const StopWaiting& stop = {});
// Kills the child and waits for it; closes its pipe and log.
void KillChild(ChildProcess& child);
// What the child has written to its standard error (at most 64 KiB).
std::string ChildLog(const ChildProcess& child);
// Closes the log (after KillChild or FinishChild).
void CloseChildLog(ChildProcess& child);
// Closes the pipe to the child's standard input (its end of input).
void ClosePipe(ChildProcess& child);

// One piece of a write.
struct Piece {
    const void* data;
    size_t size;
};
// Writes all of the `count` pieces in order to `pipe` (a child's stdin_pipe); false when the
// reader has gone, or when `stop` says so while the pipe is full. `pieces` is used up: the
// entries are changed as they are written.
bool WritePieces(Handle pipe, Piece* pieces, size_t count, const StopWaiting& stop = {});
bool WriteAll(Handle pipe, const void* data, size_t bytes, const StopWaiting& stop = {});

// Writes to a pipe (a child's stdin_pipe) without copying on Linux: the writer's pages are lent
// to the pipe (vmsplice), so the reader's read() is the only copy. The pipe then refers to the
// writer's memory until the reader has read it: memory once written must stay unchanged and
// allocated until WaitReadPast says the reader is past it, or until the reader has ended (a
// pipe nobody reads is never looked at again). Where the system cannot lend (Windows, the
// browser), with Lending::Never, or when the handle refuses (not a pipe, a kernel without
// vmsplice), the bytes are copied as WritePieces copies them and are the reader's at once.
enum class Lending { Allowed, Never };
class PipeWriter {
  public:
    explicit PipeWriter(Handle pipe, Lending lending = Lending::Allowed);
    // WritePieces's contract; `pieces` is used up.
    bool Write(Piece* pieces, size_t count, const StopWaiting& stop = {});
    // Bytes written so far, and how many of them were lent.
    uint64_t Written() const { return written_; }
    uint64_t Lent() const { return lent_; }
    // Waits until the memory of the first `offset` bytes written may change: at once where
    // they were copied, else once the reader has read them. False when the reader has gone
    // (nothing reads the pipe again, so the memory may change anyway), when `stop` says so
    // meanwhile, or when the pipe cannot say what is unread.
    bool WaitReadPast(uint64_t offset, const StopWaiting& stop = {});

  private:
    Handle pipe_;
    bool lend_;
    uint64_t written_ = 0, lent_ = 0;
    uint64_t lent_end_ = 0;  // the offset after the last byte lent
};

}  // namespace zb::os
