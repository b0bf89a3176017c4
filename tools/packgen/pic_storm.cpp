// The storm: a cyclone seen from above, its eye at the centre of the dot cloud (170, 100).
// Spiral cloud bands in colours 1..191 leave black (0) lanes between them, where the dots of the
// second spin show; a few lightning bolts light the bands. Entry 0 is black, 192..255 are left
// to the dots.
#include <cmath>

#include "noise.h"
#include "pictures.h"
#include "rng.h"

namespace zb::packgen {
namespace {

constexpr int kTop = 191;  // highest colour of the picture

Pal6 StormPalette() {
    Pal6 p{};
    // Deep indigo through slate and lavender to white.
    const Rgb stops[] = {{0.02f, 0.02f, 0.07f}, {0.10f, 0.09f, 0.26f}, {0.24f, 0.26f, 0.50f},
                         {0.50f, 0.52f, 0.74f}, {0.80f, 0.82f, 0.95f}, {1.f, 1.f, 1.f}};
    for (int i = 1; i <= kTop; ++i) {
        const float t = (i - 1) / float(kTop - 1) * 5.f;
        const int k = std::min(4, static_cast<int>(t));
        SetPal(p, i, Mix(stops[k], stops[k + 1], t - k));
    }
    return p;
}

// Draws a jagged bolt from (x, y) heading at `angle` into the glow field.
void Bolt(std::vector<float>& glow, Rng& rng, float x, float y, float angle, float len, int depth) {
    const int steps = static_cast<int>(len / 3);
    for (int s = 0; s < steps; ++s) {
        angle += static_cast<float>(rng.Range(-0.5, 0.5));
        const float nx = x + 3 * std::cos(angle), ny = y + 3 * std::sin(angle);
        for (int k = 0; k <= 6; ++k) {
            const float px = x + (nx - x) * k / 6.f, py = y + (ny - y) * k / 6.f;
            for (int dy = -6; dy <= 6; ++dy) {
                for (int dx = -6; dx <= 6; ++dx) {
                    const int X = static_cast<int>(px) + dx, Y = static_cast<int>(py) + dy;
                    if (X < 0 || Y < 0 || X >= 320 || Y >= 200) continue;
                    const float d2 = float(dx * dx + dy * dy);
                    const float v =
                        (depth == 0 ? 1.f : 0.7f) * std::exp(-d2 / (depth == 0 ? 5.f : 2.5f));
                    float& g = glow[Y * 320 + X];
                    g = std::max(g, v);
                }
            }
        }
        x = nx, y = ny;
        if (depth < 2 && rng.Unit() < 0.06) {
            Bolt(glow, rng, x, y, angle + static_cast<float>(rng.Range(-0.9, 0.9)), len * 0.4f,
                 depth + 1);
        }
    }
}

}  // namespace

Picture MakeStorm() {
    Picture pic{Indexed(320, 200), StormPalette()};
    const Noise noise(0x5704A);
    const Noise warp(0x5704B);
    Rng rng(0xB017);
    std::vector<float> glow(320 * 200, 0.f);
    Bolt(glow, rng, 20, 10, 0.9f, 110, 0);
    Bolt(glow, rng, 300, 190, -2.3f, 90, 0);
    Bolt(glow, rng, 295, 15, 2.2f, 70, 0);

    const float cx = 170, cy = 100;
    std::vector<float> dens(320 * 200);
    for (int y = 0; y < 200; ++y) {
        for (int x = 0; x < 320; ++x) {
            const float dx = x - cx, dy = (y - cy) * 1.1f;
            const float r = std::sqrt(dx * dx + dy * dy) + 0.001f;
            const float th = std::atan2(dy, dx);
            const float w = warp.Fbm(x / 40.f, y / 40.f, 4) - 0.5f;
            // Three spiral arms winding outward.
            const float phase = 3 * th + 5.f * std::log(r / 20.f) + 2.2f * w;
            const float band = 0.5f + 0.5f * std::cos(phase);
            const float fluff = noise.Fbm(x / 34.f, y / 34.f, 5, 0.5f);
            const float eye = std::clamp((r - 14.f) / 22.f, 0.f, 1.f);
            dens[y * 320 + x] =
                eye * (0.75f * band + 0.45f * fluff) - 0.12f * std::max(0.f, 1.f - r / 60.f);
        }
    }
    const float threshold = 0.52f;
    for (int y = 0; y < 200; ++y) {
        for (int x = 0; x < 320; ++x) {
            const float d = dens[y * 320 + x];
            const float g = glow[y * 320 + x];
            if (d < threshold && g < 0.08f) continue;  // a black lane
            // Billows lit from the upper left: brighter where density rises toward the light.
            const float dl = dens[std::max(0, y - 1) * 320 + std::max(0, x - 1)];
            const float relief = std::clamp((dl - d) * 6.f, -0.3f, 0.3f);
            float v = std::clamp((d - threshold) * 2.6f, 0.f, 1.f);
            v = std::clamp(0.04f + 0.62f * v - relief * 0.9f, 0.f, 1.f);
            v = std::max(v, g);
            pic.img.at(x, y) = static_cast<uint8_t>(1 + std::lround(v * (kTop - 1)));
        }
    }
    return pic;
}

}  // namespace zb::packgen
