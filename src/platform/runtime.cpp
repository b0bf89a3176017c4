/*
 * Ends a run by throwing ProgramExit, for a recorded signal or for a numbered run-time error.
 */
#include "platform/runtime.h"

#include <cstdio>
#include <string>

#include "platform/console.h"

namespace zb {

volatile std::sig_atomic_t gInterruptRequested = 0;

void OnInterruptSignal(int signal_number) {
    gInterruptRequested = signal_number;
}

void ThrowIfInterrupted() {
    if (const int sig = gInterruptRequested) {
        gInterruptRequested = 0;
        throw ProgramExit{128 + sig};
    }
}

// The message goes through ConWriteLn and to stderr before the throw, and `code` becomes the exit
// code.
void RunError(int code) {
    const std::string text = "Runtime error " + std::to_string(code) + " at 0000:0000.";
    ConWriteLn(text);
    std::fprintf(stderr, "%s\n", text.c_str());
    throw ProgramExit{code};
}

}  // namespace zb
