#include "platform/cloud_seed.h"

#include <string>

#include "platform/machine.h"
#include "platform/trace.h"

namespace zb {

void NoteCloudSeed(uint32_t seed, bool from_clock) {
    pc().cloud_seed = seed;
    if (from_clock) TraceEvent("seed", std::to_string(seed));
}

}  // namespace zb
