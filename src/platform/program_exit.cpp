#include "platform/program_exit.h"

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

}  // namespace zb
