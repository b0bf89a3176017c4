// The instruments of the show's module, synthesised from code: drums from noise and pitched
// sine sweeps, a filtered-saw bass, a pulse-width lead, a detuned-saw pad, a plucked square for
// arpeggios and a bell. Everything is computed with plain IEEE arithmetic and a fixed-seed
// generator, so the bytes are the same on every build.
#pragma once
#include <cstdint>
#include <vector>

#include "gdm_writer.h"

namespace zb::packgen::tune {

// 1-based sample numbers, as the patterns use them.
enum Instrument : uint8_t {
    kKick = 1,
    kSnare,
    kHat,
    kOpenHat,
    kCrash,
    kBass,
    kLead,
    kPad,
    kArp,
    kBell,
};
inline constexpr int kInstrumentCount = kBell;

struct Voice {
    GdmSample sample;
    int base_note = 60;  // the MIDI note heard when the module plays C-4
};

// All instruments, index i holding sample number i + 1.
std::vector<Voice> MakeVoices();

}  // namespace zb::packgen::tune
