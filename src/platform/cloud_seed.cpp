#include "platform/cloud_seed.h"

#include <string>

#include "platform/machine.h"
#include "platform/trace.h"

namespace zb {

void NoteCloudSeed(uint32_t seed, bool from_clock) {
    if (Host* host = pc().host) host->CloudSeedChosen(seed);
    if (from_clock) TraceEvent("seed", std::to_string(seed));
}

}  // namespace zb
