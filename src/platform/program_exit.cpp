#include "platform/program_exit.h"

#include <cstdio>
#include <cstring>

#include "platform/machine.h"
#include "platform/printable.h"

namespace zb {

volatile std::sig_atomic_t gInterruptRequested = 0;

void OnInterruptSignal(int signal_number) {
    gInterruptRequested = signal_number;
}

void OutputFailed(const std::string& file, const std::string& reason) {
    const std::string message = "cannot write " + Printable(file) + ": " + reason;
    if (Host* host = pc().host) {
        host->OutputFailed(message);
    } else {
        std::fprintf(stderr, "zembrola: %s\n", message.c_str());
    }
}

void OutputFailedErrno(const std::string& file, int error_number) {
    OutputFailed(file, std::strerror(error_number));
}

}  // namespace zb
