// One emulated PC for a whole fuzzing run; each input replaces its data directory.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/datadir.h"
#include "platform/machine.h"

namespace zb::fuzz {

inline Machine& FuzzMachine() {
    static Machine machine;
    static MachineScope scope(machine);  // installed for the lifetime of the process
    return machine;
}

inline void SetFile(const std::string& path, const uint8_t* data, size_t size) {
    FuzzMachine().dos.source = MakeMemorySource({{path, std::vector<uint8_t>(data, data + size)}});
}

// Stops the run when a check fails (libFuzzer records the input as a crash).
inline void Check(bool ok) {
    if (!ok) __builtin_trap();
}

}  // namespace zb::fuzz
