// Deterministic value noise and fractal sums of it, optionally tiling with a given period.
#pragma once
#include <cstdint>

namespace zb::packgen {

class Noise {
  public:
    explicit Noise(uint64_t seed);
    // Smooth noise in [0, 1]; lattice spacing 1. With period > 0 it repeats every `period`
    // lattice cells in x and y.
    float Value(float x, float y, int period = 0) const;
    // Sum of `octaves` layers, each twice the frequency and `gain` times the amplitude of the
    // previous one, normalised to [0, 1].
    float Fbm(float x, float y, int octaves, float gain = 0.5f, int period = 0) const;

  private:
    float Lattice(int x, int y) const;
    uint8_t perm_[512];
    float value_[256];
};

}  // namespace zb::packgen
