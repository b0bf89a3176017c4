// How the program ends from deep inside the demo code: a ProgramExit unwinds to main, which
// runs the clean stop (sound quiet, window closed) and returns the code.
#pragma once
#include <csignal>
#include <string>

namespace zb {

struct ProgramExit {
    int code = 0;
};

// The exit code of memory that cannot be had: the heap's run-time error 203, and the system's
// memory running out ("zembrola: out of memory").
constexpr int kOutOfMemoryExit = 203;

// The number of a SIGINT, SIGTERM or SIGHUP that arrived, set by the program's handler; the
// run's session turns it into a clean stop with exit code 128 + signal (130, 143, 129) at the
// next event pump.
extern volatile std::sig_atomic_t gInterruptRequested;
void OnInterruptSignal(int signal_number);

// An output file (trace, WAV, frame dump, recording) could not be written: the host is told
// "cannot write FILE: REASON" (Host::OutputFailed; its session keeps the first, stops the run
// with exit code 1 at the next event pump and prints it once). Called on the show's thread.
void OutputFailed(const std::string& file, const std::string& reason);
// "cannot write FILE: " followed by strerror(error_number).
void OutputFailedErrno(const std::string& file, int error_number);

}  // namespace zb
