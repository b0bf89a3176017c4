// The seed the title gives the dot cloud, reported to the platform: a saved run writes it, and
// the trace names it when it came from the time of day.
#pragma once
#include <cstdint>

namespace zb {

// `from_clock`: the seed was taken from the time of day (no seed was given); the trace then
// gets "R seed N".
void NoteCloudSeed(uint32_t seed, bool from_clock);

}  // namespace zb
