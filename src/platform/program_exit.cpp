/*
 * Turns a signal or a failed output into a ProgramExit thrown from an event pump.
 * OnInterruptSignal and OutputFailed only record what happened; ThrowIfInterrupted acts on it
 * later, the signal first.
 */
#include "platform/program_exit.h"

#include <cstring>

#include "platform/machine.h"

namespace zb {

volatile std::sig_atomic_t gInterruptRequested = 0;

void OnInterruptSignal(int signal_number) {
    gInterruptRequested = signal_number;
}

void ThrowIfInterrupted() {
    if (const int sig = gInterruptRequested) {
        // Cleared before the throw, so a pump during the unwinding does not throw again for the
        // same signal.
        gInterruptRequested = 0;
        throw ProgramExit{128 + sig};
    }
    Machine& m = pc();
    if (!m.output_error.empty() && !m.output_stop_thrown) {
        // The message stays in output_error for main, so this flag is what limits the throw to
        // one.
        m.output_stop_thrown = true;
        throw ProgramExit{1};
    }
}

void OutputFailed(const std::string& file, const std::string& reason) {
    Machine& m = pc();
    if (m.output_error.empty()) m.output_error = "cannot write " + file + ": " + reason;
}

void OutputFailedErrno(const std::string& file, int error_number) {
    OutputFailed(file, std::strerror(error_number));
}

}  // namespace zb
