// How the program ends from deep inside the demo code: a ProgramExit unwinds to main, which
// runs the clean stop (sound quiet, window closed) and returns the code.
#pragma once
#include <csignal>

namespace zb {

struct ProgramExit {
    int code = 0;
};

// The number of a SIGINT or SIGTERM that arrived, set by the program's handler; every host
// turns it into a clean stop with exit code 128 + signal (130, 143) at its next event pump.
extern volatile std::sig_atomic_t gInterruptRequested;
void OnInterruptSignal(int signal_number);
void ThrowIfInterrupted();

}  // namespace zb
