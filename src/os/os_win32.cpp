// The OS layer on Windows: the wide (UTF-16) calls for every path, handles for files and pipes,
// the console's control handler for interrupts, and a job object that takes the children down
// with the program.
#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
// After windows.h, which they need.
#include <io.h>
#include <shellapi.h>
#include <shlobj.h>
// shellapi.h names its FindExecutableA/W so; ours is os::FindExecutable.
#undef FindExecutable

#include <algorithm>
#include <atomic>
#include <bit>
#include <cerrno>
#include <cstdlib>
#include <cwchar>

#include "os/command_line.h"
#include "os/os.h"

namespace zb::os {

namespace {

std::wstring Widen(const std::string& utf8) {
    if (utf8.empty()) return {};
    const int n =
        MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    if (n <= 0) return {};
    std::wstring wide(static_cast<size_t>(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), wide.data(), n);
    return wide;
}

std::string Narrow(const wchar_t* wide) {
    const int n = WideCharToMultiByte(CP_UTF8, 0, wide, -1, nullptr, 0, nullptr, nullptr);
    if (n <= 1) return {};
    std::string utf8(static_cast<size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide, -1, utf8.data(), n, nullptr, nullptr);
    utf8.pop_back();  // the terminating NUL
    return utf8;
}

// The errno number nearest to a Windows error, for the same messages on every system.
int ErrnoOf(DWORD error) {
    switch (error) {
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND:
        case ERROR_INVALID_DRIVE:
        case ERROR_BAD_NETPATH:
        case ERROR_BAD_NET_NAME:
            return ENOENT;
        case ERROR_ACCESS_DENIED:
        case ERROR_SHARING_VIOLATION:
        case ERROR_LOCK_VIOLATION:
        case ERROR_WRITE_PROTECT:
        case ERROR_CURRENT_DIRECTORY:
            return EACCES;
        case ERROR_FILE_EXISTS:
        case ERROR_ALREADY_EXISTS:
            return EEXIST;
        case ERROR_DISK_FULL:
        case ERROR_HANDLE_DISK_FULL:
            return ENOSPC;
        case ERROR_FILE_TOO_LARGE:
            return EFBIG;
        case ERROR_BROKEN_PIPE:
        case ERROR_NO_DATA:
            return EPIPE;
        case ERROR_INVALID_HANDLE:
            return EBADF;
        case ERROR_NOT_ENOUGH_MEMORY:
        case ERROR_OUTOFMEMORY:
            return ENOMEM;
        case ERROR_DIRECTORY:
            return ENOTDIR;
        case ERROR_DIR_NOT_EMPTY:
            return ENOTEMPTY;
        case ERROR_FILENAME_EXCED_RANGE:
            return ENAMETOOLONG;
        case ERROR_TOO_MANY_OPEN_FILES:
            return EMFILE;
        case ERROR_NOT_SAME_DEVICE:
            return EXDEV;
        case ERROR_INVALID_NAME:
        case ERROR_INVALID_PARAMETER:
        case ERROR_NEGATIVE_SEEK:
            return EINVAL;
        default:
            return EIO;
    }
}

int LastErrno() {
    return ErrnoOf(GetLastError());
}

// POSIX's error where Windows says less for a path: a folder opened as a file is EISDIR (not
// access denied), a file on the way to a name is ENOTDIR (not a missing path).
int PathErrno(int error, const std::wstring& name) {
    if (error == EACCES) {
        const DWORD a = GetFileAttributesW(name.c_str());
        if (a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY)) return EISDIR;
    }
    if (error == ENOENT) {
        std::filesystem::path up = std::filesystem::path(name).parent_path();
        for (; !up.empty() && up != up.root_path(); up = up.parent_path()) {
            const DWORD a = GetFileAttributesW(up.c_str());
            if (a == INVALID_FILE_ATTRIBUTES) continue;
            if (!(a & FILE_ATTRIBUTE_DIRECTORY)) return ENOTDIR;
            break;
        }
    }
    return error;
}

HANDLE H(intptr_t h) {
    return reinterpret_cast<HANDLE>(h);
}

intptr_t Id(HANDLE h) {
    return h == INVALID_HANDLE_VALUE || h == nullptr ? -1 : reinterpret_cast<intptr_t>(h);
}

// The most one WriteFile is given.
constexpr size_t kMaxWrite = 1u << 30;

}  // namespace

// ---- Files --------------------------------------------------------------------------------

OutputFile::~OutputFile() {
    Close();
}

int OutputFile::Open(const std::string& path, Opening how) {
    Close();
    const std::wstring name = Widen(path);
    if (name.empty()) return ENOENT;
    const DWORD disposition = how == Opening::Replace ? CREATE_ALWAYS
                              : how == Opening::New   ? CREATE_NEW
                                                      : OPEN_EXISTING;
    // Others may read it meanwhile, and rename or remove it (as on POSIX).
    const HANDLE h = CreateFileW(name.c_str(), GENERIC_WRITE,
                                 FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                 disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return PathErrno(LastErrno(), name);
    handle_ = reinterpret_cast<intptr_t>(h);
    seekable_ = GetFileType(h) == FILE_TYPE_DISK;
    return 0;
}

int OutputFile::Write(const void* data, size_t size, size_t& done) {
    done = 0;
    if (handle_ == kNone) return EBADF;
    while (done < size) {
        DWORD n = 0;
        const DWORD ask = static_cast<DWORD>(std::min(size - done, kMaxWrite));
        if (!WriteFile(H(handle_), static_cast<const uint8_t*>(data) + done, ask, &n, nullptr))
            return LastErrno();
        if (n == 0) return EIO;
        done += n;
    }
    return 0;
}

int OutputFile::WriteAt(const void* data, size_t size, uint64_t offset, size_t& done) {
    done = 0;
    if (handle_ == kNone) return EBADF;
    while (done < size) {
        OVERLAPPED at{};
        const uint64_t where = offset + done;
        at.Offset = static_cast<DWORD>(where);
        at.OffsetHigh = static_cast<DWORD>(where >> 32);
        DWORD n = 0;
        const DWORD ask = static_cast<DWORD>(std::min(size - done, kMaxWrite));
        if (!WriteFile(H(handle_), static_cast<const uint8_t*>(data) + done, ask, &n, &at))
            return LastErrno();
        if (n == 0) return EIO;
        done += n;
    }
    return 0;
}

int OutputFile::Truncate(uint64_t size) {
    if (handle_ == kNone) return EBADF;
    if (!seekable_) return EINVAL;
    LARGE_INTEGER to{};
    to.QuadPart = static_cast<LONGLONG>(size);
    if (!SetFilePointerEx(H(handle_), to, nullptr, FILE_BEGIN) || !SetEndOfFile(H(handle_)))
        return LastErrno();
    return 0;
}

int OutputFile::Close() {
    if (handle_ == kNone) return 0;
    const HANDLE h = H(handle_);
    handle_ = kNone;
    seekable_ = false;
    return CloseHandle(h) ? 0 : LastErrno();
}

std::FILE* OpenStream(const std::string& path, const char* mode) {
    const std::wstring name = Widen(path);
    const std::wstring how = Widen(mode);
    if (name.empty()) {
        errno = ENOENT;
        return nullptr;
    }
    std::FILE* f = _wfopen(name.c_str(), how.c_str());
    if (!f) errno = PathErrno(errno, name);
    return f;
}

int ReplaceRename(const std::string& from, const std::string& to) {
    const std::wstring a = Widen(from), b = Widen(to);
    if (a.empty() || b.empty()) return ENOENT;
    if (MoveFileExW(a.c_str(), b.c_str(), MOVEFILE_REPLACE_EXISTING)) return 0;
    const int error = LastErrno();
    return PathErrno(error, error == EACCES ? b : a);
}

int RemoveFile(const std::string& path) {
    const std::wstring name = Widen(path);
    if (name.empty()) return ENOENT;
    return DeleteFileW(name.c_str()) ? 0 : PathErrno(LastErrno(), name);
}

int WriteAccess(const std::filesystem::path& path, bool folder) {
    const DWORD attributes = GetFileAttributesW(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) return LastErrno();
    // A folder's read-only flag does not stop files being made in it.
    if (!folder && (attributes & FILE_ATTRIBUTE_READONLY)) return EACCES;
    return 0;
}

bool IdentifyFile(const std::string& path, FileIdentity& id) {
    const std::wstring name = Widen(path);
    if (name.empty()) return false;
    const HANDLE h =
        CreateFileW(name.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    id = FileIdentity{};
    id.character_device = GetFileType(h) == FILE_TYPE_CHAR;
    BY_HANDLE_FILE_INFORMATION info{};
    if (GetFileInformationByHandle(h, &info)) {
        id.device = info.dwVolumeSerialNumber;
        id.number = uint64_t(info.nFileIndexHigh) << 32 | info.nFileIndexLow;
    }
    CloseHandle(h);
    return true;
}

std::filesystem::path PathOf(const std::string& utf8) {
    return std::filesystem::path(Widen(utf8));
}

std::string Utf8Of(const std::filesystem::path& path) {
    return Narrow(path.c_str());
}

long ProcessId() {
    return static_cast<long>(GetCurrentProcessId());
}

// ---- Interrupts ----------------------------------------------------------------------------

namespace {
std::atomic<void (*)(int)> gOnInterrupt{nullptr};

BOOL WINAPI OnConsoleControl(DWORD event) {
    static_assert(InterruptOfConsoleEvent(CTRL_C_EVENT) == kInterrupt &&
                  InterruptOfConsoleEvent(CTRL_BREAK_EVENT) == kTerminate &&
                  InterruptOfConsoleEvent(CTRL_CLOSE_EVENT) == kTerminate &&
                  InterruptOfConsoleEvent(CTRL_LOGOFF_EVENT) == kTerminate &&
                  InterruptOfConsoleEvent(CTRL_SHUTDOWN_EVENT) == kTerminate);
    void (*on_interrupt)(int) = gOnInterrupt.load();
    const int number = InterruptOfConsoleEvent(event);
    if (!on_interrupt || number == 0) return FALSE;
    on_interrupt(number);
    if (event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT) return TRUE;
    // After a console closed, a logoff or a shutdown, returning ends the process at once: the
    // handler's thread waits here while the program finishes its outputs and exits (the system
    // ends it after its timeout).
    for (;;) Sleep(1000);
}
}  // namespace

void InstallInterruptHandlers(void (*on_interrupt)(int number)) {
    gOnInterrupt = on_interrupt;
    SetConsoleCtrlHandler(OnConsoleControl, TRUE);
}

// ---- Processors and time -------------------------------------------------------------------

int UsableCpus() {
    DWORD_PTR process = 0, system = 0;
    int n = 0;
    if (GetProcessAffinityMask(GetCurrentProcess(), &process, &system))
        n = std::popcount(static_cast<uint64_t>(process));
    // More than one group of processors: the mask tells only of the process's own group.
    if (GetActiveProcessorGroupCount() > 1)
        n = static_cast<int>(GetActiveProcessorCount(ALL_PROCESSOR_GROUPS));
    return std::max(1, n);
}

double ProcessCpuSeconds() {
    FILETIME created, exited, kernel, user;
    if (!GetProcessTimes(GetCurrentProcess(), &created, &exited, &kernel, &user)) return 0.0;
    const auto ticks = [](const FILETIME& f) {
        return double(uint64_t(f.dwHighDateTime) << 32 | f.dwLowDateTime);
    };
    return (ticks(kernel) + ticks(user)) * 1e-7;  // 100 ns units
}

std::tm LocalTime(std::time_t t) {
    std::tm local{};
    localtime_s(&local, &t);
    return local;
}

// ---- Arguments and console -----------------------------------------------------------------

std::string KnownFolder(UserFolder folder) {
    const KNOWNFOLDERID& id =
        folder == UserFolder::Pictures ? FOLDERID_Pictures : FOLDERID_RoamingAppData;
    PWSTR path = nullptr;
    std::string utf8;
    if (SHGetKnownFolderPath(id, KF_FLAG_DEFAULT, nullptr, &path) == S_OK && path) {
        utf8 = Narrow(path);
    }
    CoTaskMemFree(path);
    return utf8;
}

std::vector<std::string> Arguments(int argc, char** argv) {
    int n = 0;
    wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &n);
    if (!wide) return std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + std::max(argc, 0));
    std::vector<std::string> args;
    for (int i = 1; i < n; ++i) args.push_back(Narrow(wide[i]));
    LocalFree(wide);
    return args;
}

namespace {
bool Redirected(DWORD which) {
    const HANDLE h = GetStdHandle(which);
    return h != nullptr && h != INVALID_HANDLE_VALUE && GetFileType(h) != FILE_TYPE_UNKNOWN;
}
}  // namespace

bool PrepareStandardStreams() {
    // A program of the window subsystem starts without a console: started from one, it writes
    // there (where the stream is not redirected to a file or a pipe); started from the desktop,
    // what would go to the streams goes to NUL.
    const bool in = Redirected(STD_INPUT_HANDLE), out = Redirected(STD_OUTPUT_HANDLE),
               err = Redirected(STD_ERROR_HANDLE);
    bool console = false;
    if ((!out || !err) && AttachConsole(ATTACH_PARENT_PROCESS)) console = true;
    if (!in) std::freopen(console ? "CONIN$" : "NUL", "r", stdin);
    if (!out) std::freopen(console ? "CONOUT$" : "NUL", "w", stdout);
    if (!err) std::freopen(console ? "CONOUT$" : "NUL", "w", stderr);
    SetConsoleOutputCP(CP_UTF8);
    return false;
}

// ---- Child processes -----------------------------------------------------------------------

namespace {
bool IsFile(const std::wstring& path) {
    const DWORD a = GetFileAttributesW(path.c_str());
    return a != INVALID_FILE_ATTRIBUTES && !(a & FILE_ATTRIBUTE_DIRECTORY);
}

std::string Lower(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return s;
}

// Endings of programs that are started as they are: PATHEXT's .exe and .com. Batch files are
// left out, which Windows runs through cmd.exe with its own parsing of the arguments.
std::vector<std::string> ProgramEndings() {
    const char* env = std::getenv("PATHEXT");
    const std::string list = env ? env : ".COM;.EXE";
    std::vector<std::string> endings;
    size_t pos = 0;
    while (pos <= list.size()) {
        size_t semi = list.find(';', pos);
        if (semi == std::string::npos) semi = list.size();
        const std::string e = Lower(list.substr(pos, semi - pos));
        if (e == ".exe" || e == ".com") endings.push_back(e);
        pos = semi + 1;
    }
    if (endings.empty()) endings.push_back(".exe");
    return endings;
}

// `path` as it is when it names a program's file, else with one of the endings.
std::string WithEnding(const std::string& path, const std::vector<std::string>& endings) {
    const std::string ending =
        Lower(Narrow(std::filesystem::path(Widen(path)).extension().c_str()));
    for (const std::string& e : endings) {
        if (ending == e && IsFile(Widen(path))) return path;
    }
    for (const std::string& e : endings) {
        if (IsFile(Widen(path + e))) return path + e;
    }
    return {};
}

// One job for every child: closed when the program ends, however it ends, it ends them too.
HANDLE ChildJob() {
    static const HANDLE job = [] {
        const HANDLE j = CreateJobObjectW(nullptr, nullptr);
        if (j) {
            JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
            limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
            SetInformationJobObject(j, JobObjectExtendedLimitInformation, &limits, sizeof limits);
        }
        return j;
    }();
    return job;
}

HANDLE OpenNul(DWORD access) {
    SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    return CreateFileW(L"NUL", access, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit, OPEN_EXISTING,
                       0, nullptr);
}

// A temporary file for the child's standard error, removed when the last handle closes:
// `reader` is the program's, `writer` (inheritable) the child's, each with its own position.
bool OpenLog(HANDLE& reader, HANDLE& writer) {
    reader = writer = INVALID_HANDLE_VALUE;
    wchar_t dir[MAX_PATH + 1], name[MAX_PATH + 1];
    const DWORD n = GetTempPathW(MAX_PATH + 1, dir);
    if (n == 0 || n > MAX_PATH || GetTempFileNameW(dir, L"zbl", 0, name) == 0) return false;
    constexpr DWORD kShare = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
    reader = CreateFileW(name, GENERIC_READ, kShare, nullptr, CREATE_ALWAYS,
                         FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    if (reader == INVALID_HANDLE_VALUE) {
        DeleteFileW(name);
        return false;
    }
    SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    writer = CreateFileW(name, GENERIC_WRITE, kShare, &inherit, OPEN_EXISTING,
                         FILE_ATTRIBUTE_TEMPORARY, nullptr);
    if (writer == INVALID_HANDLE_VALUE) {
        CloseHandle(reader);
        reader = INVALID_HANDLE_VALUE;
        return false;
    }
    return true;
}

void CloseIfOpen(HANDLE h) {
    if (h != INVALID_HANDLE_VALUE && h != nullptr) CloseHandle(h);
}

// How long a wait sleeps between looks at its stop condition, in milliseconds.
constexpr DWORD kPollStepMs = 20;
}  // namespace

std::string FindExecutable(const std::string& program) {
    if (program.empty()) return {};
    const std::vector<std::string> endings = ProgramEndings();
    if (program.find_first_of("/\\:") != std::string::npos) return WithEnding(program, endings);
    // PATH only: the current folder is not searched, as it is on POSIX.
    const char* env = std::getenv("PATH");
    const std::string dirs = env ? env : "";
    size_t pos = 0;
    while (pos < dirs.size()) {
        size_t semi = dirs.find(';', pos);
        if (semi == std::string::npos) semi = dirs.size();
        std::string dir = dirs.substr(pos, semi - pos);
        if (dir.size() >= 2 && dir.front() == '"' && dir.back() == '"')
            dir = dir.substr(1, dir.size() - 2);
        if (!dir.empty()) {
            if (dir.back() != '\\' && dir.back() != '/') dir.push_back('\\');
            if (std::string found = WithEnding(dir + program, endings); !found.empty())
                return found;
        }
        pos = semi + 1;
    }
    return {};
}

ChildProcess StartChild(const std::vector<std::string>& argv, bool pipe_stdin) {
    ChildProcess child;
    if (argv.empty()) return child;
    SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    HANDLE in_read = INVALID_HANDLE_VALUE, in_write = INVALID_HANDLE_VALUE;
    if (pipe_stdin) {
        if (!CreatePipe(&in_read, &in_write, &inherit, 1 << 20)) return child;
        // The program's end is not inherited; it does not block, so that a writer can give up
        // on a child that stopped reading.
        SetHandleInformation(in_write, HANDLE_FLAG_INHERIT, 0);
        DWORD mode = PIPE_READMODE_BYTE | PIPE_NOWAIT;
        SetNamedPipeHandleState(in_write, &mode, nullptr, nullptr);
    } else {
        in_read = OpenNul(GENERIC_READ);
    }
    const HANDLE out = OpenNul(GENERIC_WRITE);
    HANDLE log_read = INVALID_HANDLE_VALUE, log_write = INVALID_HANDLE_VALUE;
    if (!OpenLog(log_read, log_write)) log_write = OpenNul(GENERIC_WRITE);
    const auto give_up = [&] {
        CloseIfOpen(in_read);
        CloseIfOpen(in_write);
        CloseIfOpen(out);
        CloseIfOpen(log_read);
        CloseIfOpen(log_write);
        return ChildProcess{};
    };
    if (in_read == INVALID_HANDLE_VALUE || out == INVALID_HANDLE_VALUE ||
        log_write == INVALID_HANDLE_VALUE) {
        return give_up();
    }

    // The child inherits these three handles and no other (another thread's pipes stay ours).
    HANDLE inherited[3] = {in_read, out, log_write};
    SIZE_T bytes = 0;
    InitializeProcThreadAttributeList(nullptr, 1, 0, &bytes);
    std::vector<uint8_t> list_memory(bytes);
    auto* list = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(list_memory.data());
    if (!InitializeProcThreadAttributeList(list, 1, 0, &bytes)) return give_up();
    const bool listed = UpdateProcThreadAttribute(list, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST,
                                                  inherited, sizeof inherited, nullptr, nullptr);
    STARTUPINFOEXW start{};
    start.StartupInfo.cb = sizeof start;
    start.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
    start.StartupInfo.hStdInput = in_read;
    start.StartupInfo.hStdOutput = out;
    start.StartupInfo.hStdError = log_write;
    start.lpAttributeList = list;
    const std::wstring program = Widen(argv[0]);
    std::wstring line = Widen(CommandLineOf(argv));
    PROCESS_INFORMATION info{};
    // Its own process group and no console window: a Ctrl+C reaches only the program, which
    // decides what becomes of the child's work. Suspended until it is in the job.
    const DWORD flags = CREATE_NEW_PROCESS_GROUP | CREATE_NO_WINDOW | CREATE_SUSPENDED |
                        CREATE_UNICODE_ENVIRONMENT | EXTENDED_STARTUPINFO_PRESENT;
    const BOOL started =
        listed && CreateProcessW(program.c_str(), line.data(), nullptr, nullptr, TRUE, flags,
                                 nullptr, nullptr, &start.StartupInfo, &info);
    DeleteProcThreadAttributeList(list);
    CloseIfOpen(in_read);
    CloseIfOpen(out);
    CloseIfOpen(log_write);
    if (!started) {
        CloseIfOpen(in_write);
        CloseIfOpen(log_read);
        return child;
    }
    if (const HANDLE job = ChildJob()) AssignProcessToJobObject(job, info.hProcess);
    ResumeThread(info.hThread);
    CloseHandle(info.hThread);
    child.process = Id(info.hProcess);
    child.stdin_pipe = pipe_stdin ? Id(in_write) : kNoHandle;
    child.log = Id(log_read);
    return child;
}

void ClosePipe(ChildProcess& child) {
    if (child.stdin_pipe != kNoHandle) CloseHandle(H(child.stdin_pipe));
    child.stdin_pipe = kNoHandle;
}

int FinishChild(ChildProcess& child, const StopWaiting& stop) {
    ClosePipe(child);
    if (child.process == kNoHandle) return -1;
    for (;;) {
        const DWORD r = WaitForSingleObject(H(child.process), stop ? kPollStepMs : INFINITE);
        if (r == WAIT_OBJECT_0) {
            DWORD code = 0;
            const bool known = GetExitCodeProcess(H(child.process), &code);
            CloseHandle(H(child.process));
            child.process = kNoHandle;
            return known ? static_cast<int>(code) : -1;
        }
        if (r != WAIT_TIMEOUT) {
            CloseHandle(H(child.process));
            child.process = kNoHandle;
            return -1;
        }
        if (stop()) return kWaitStopped;
    }
}

void KillChild(ChildProcess& child) {
    ClosePipe(child);
    if (child.process != kNoHandle) {
        TerminateProcess(H(child.process), 128 + 9);
        WaitForSingleObject(H(child.process), INFINITE);
        CloseHandle(H(child.process));
    }
    child.process = kNoHandle;
    CloseChildLog(child);
}

std::string ChildLog(const ChildProcess& child) {
    std::string text;
    if (child.log == kNoHandle) return text;
    char buf[4096];
    uint64_t at = 0;
    while (text.size() < 65536) {
        OVERLAPPED where{};
        where.Offset = static_cast<DWORD>(at);
        where.OffsetHigh = static_cast<DWORD>(at >> 32);
        DWORD n = 0;
        if (!ReadFile(H(child.log), buf, sizeof buf, &n, &where) || n == 0) break;
        text.append(buf, n);
        at += n;
    }
    return text;
}

void CloseChildLog(ChildProcess& child) {
    if (child.log != kNoHandle) CloseHandle(H(child.log));
    child.log = kNoHandle;
}

bool WriteAll(Handle pipe, const void* data, size_t bytes, const StopWaiting& stop) {
    Piece piece{data, bytes};
    return WritePieces(pipe, &piece, 1, stop);
}

bool WritePieces(Handle pipe, Piece* pieces, size_t count, const StopWaiting& stop) {
    if (pipe == kNoHandle) return false;
    unsigned full = 0;  // writes in a row that found the pipe full
    for (size_t i = 0; i < count;) {
        if (pieces[i].size == 0) {
            ++i;
            continue;
        }
        DWORD n = 0;
        const DWORD ask = static_cast<DWORD>(std::min(pieces[i].size, kMaxWrite));
        if (!WriteFile(H(pipe), pieces[i].data, ask, &n, nullptr)) return false;  // reader gone
        if (n == 0) {
            // The pipe is full (it cannot be waited on): the reader is given the processor,
            // then, when it stays full, a millisecond (a tick, on many systems) at a time.
            if (stop && stop()) return false;
            if (++full < 64) {
                SwitchToThread();
            } else {
                Sleep(1);
            }
            continue;
        }
        full = 0;
        pieces[i].data = static_cast<const uint8_t*>(pieces[i].data) + n;
        pieces[i].size -= n;
    }
    return true;
}

// Windows pipes take copies (WriteFile): nothing is lent, every byte is the reader's at once.
PipeWriter::PipeWriter(Handle pipe, Lending) : pipe_(pipe), lend_(false) {}

bool PipeWriter::Write(Piece* pieces, size_t count, const StopWaiting& stop) {
    uint64_t bytes = 0;
    for (size_t k = 0; k < count; ++k) bytes += pieces[k].size;
    if (!WritePieces(pipe_, pieces, count, stop)) return false;
    written_ += bytes;
    return true;
}

bool PipeWriter::WaitReadPast(uint64_t, const StopWaiting&) {
    return true;
}

}  // namespace zb::os
