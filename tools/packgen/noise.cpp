/*
 * Makes value noise from a lattice of random numbers. The constructor draws 256 values and a
 * shuffled permutation from one seeded generator, Value blends the four lattice points around a
 * position, and Fbm sums Value at rising frequencies.
 */
#include "noise.h"

#include <cmath>

#include "rng.h"

namespace zb::packgen {

Noise::Noise(uint64_t seed) {
    Rng rng(seed);
    for (int i = 0; i < 256; ++i) {
        perm_[i] = static_cast<uint8_t>(i);
        value_[i] = static_cast<float>(rng.Unit());
    }
    for (int i = 255; i > 0; --i) {
        const int j = rng.Below(i + 1);
        const uint8_t t = perm_[i];
        perm_[i] = perm_[j];
        perm_[j] = t;
    }
    // The second copy lets Lattice add two bytes, up to 255 + 255 = 510, without wrapping.
    for (int i = 0; i < 256; ++i) perm_[256 + i] = perm_[i];
}

float Noise::Lattice(int x, int y) const {
    return value_[perm_[perm_[x & 255] + (y & 255)]];
}

float Noise::Value(float x, float y, int period) const {
    const float fx = std::floor(x), fy = std::floor(y);
    int x0 = static_cast<int>(fx), y0 = static_cast<int>(fy);
    int x1 = x0 + 1, y1 = y0 + 1;
    if (period > 0) {
        // The second modulo handles negatives: with period 4, -1 gives 3.
        auto wrap = [period](int v) { return ((v % period) + period) % period; };
        x0 = wrap(x0), x1 = wrap(x1), y0 = wrap(y0), y1 = wrap(y1);
    }
    const float tx = x - fx, ty = y - fy;
    // Smoothstep weights have zero slope at the lattice points, which hides the cell edges.
    const float sx = tx * tx * (3 - 2 * tx), sy = ty * ty * (3 - 2 * ty);
    const float a = Lattice(x0, y0), b = Lattice(x1, y0);
    const float c = Lattice(x0, y1), d = Lattice(x1, y1);
    const float top = a + (b - a) * sx, bottom = c + (d - c) * sx;
    return top + (bottom - top) * sy;
}

float Noise::Fbm(float x, float y, int octaves, float gain, int period) const {
    float sum = 0, amp = 1, norm = 0;
    for (int o = 0; o < octaves; ++o) {
        sum += amp * Value(x, y, period);
        norm += amp;
        amp *= gain;
        x *= 2, y *= 2;
        // Doubles with the frequency, so every octave tiles over the same distance.
        if (period > 0) period *= 2;
        x += 17.3f, y += 9.1f;  // decorrelate the octaves; tiling holds for any shift
    }
    // Needs at least one octave, or norm is 0.
    return sum / norm;
}

}  // namespace zb::packgen
