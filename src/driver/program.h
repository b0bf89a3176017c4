// The whole program from the coprocessor test to the exit code.
#pragma once
#include <cstdint>
#include <optional>

namespace zb {

// What a run takes from outside the emulated PC.
struct ProgramOptions {
    std::optional<uint32_t> cloud_seed;  // seed of the dot cloud; unset: the time of day
};

// Runs the program on the installed machine and returns its exit code; never throws.
int RunProgram(const ProgramOptions& options = {});

// Runs `part` of the program and ends it as RunProgram does: the exit code of a ProgramExit
// (sound quiet afterwards), 1 after a sound failure and its shutdown, 0 when `part` returns.
int RunUntilExit(void (*part)());

}  // namespace zb
