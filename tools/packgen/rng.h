// A small fixed-seed pseudo-random generator (SplitMix64): the same numbers on every platform
// and library version, so the generated pictures are byte-identical from build to build.
#pragma once
#include <cstdint>

namespace zb::packgen {

class Rng {
  public:
    explicit Rng(uint64_t seed) : state_(seed) {}

    uint64_t Next() {
        uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    // Uniform in [0, 1).
    double Unit() { return static_cast<double>(Next() >> 11) * (1.0 / 9007199254740992.0); }
    // Uniform integer in [0, n).
    int Below(int n) { return static_cast<int>(Next() % static_cast<uint64_t>(n)); }
    double Range(double lo, double hi) { return lo + (hi - lo) * Unit(); }

  private:
    uint64_t state_;
};

}  // namespace zb::packgen
