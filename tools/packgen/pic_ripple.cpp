// The rippling picture: a striped sun setting behind mountains over a calm sea that mirrors
// it; fine horizontal detail (cloud streaks, glitter on the water) makes the ripple visible
// everywhere. Rendered in RGB and reduced to its own 256 colours.
#include <cmath>

#include "noise.h"
#include "pictures.h"
#include "quantize.h"
#include "rng.h"

namespace zb::packgen {
namespace {

constexpr int kHorizon = 118;
constexpr float kSunX = 160, kSunY = 92, kSunR = 44;

Rgb Sky(float y) {
    const Rgb top{0.06f, 0.02f, 0.18f}, mid{0.55f, 0.10f, 0.42f}, low{1.f, 0.52f, 0.18f};
    const float t = std::clamp(y / kHorizon, 0.f, 1.f);
    return t < 0.6f ? Mix(top, mid, t / 0.6f) : Mix(mid, low, (t - 0.6f) / 0.4f);
}

// The sky with the sun and clouds at (x, y), y above the horizon.
Rgb SkyAt(const Noise& n, float x, float y) {
    Rgb c = Sky(y);
    const float dx = x - kSunX, dy = y - kSunY;
    const float d = std::sqrt(dx * dx + dy * dy);
    c = Add(c, Scale(Rgb{1.f, 0.45f, 0.2f}, 0.35f * std::exp(-d / 38.f)));
    if (d < kSunR) {
        // Stripes cut into the lower half, wider toward the bottom.
        const float s = (y - (kSunY - 4)) / (kSunR + 4);
        const bool gap = s > 0 && std::fmod(y - kSunY, 9.f) < 1.5f + 4.f * s;
        if (!gap) {
            const float t = std::clamp((y - (kSunY - kSunR)) / (2 * kSunR), 0.f, 1.f);
            c = Mix(Rgb{1.f, 0.95f, 0.45f}, Rgb{1.f, 0.30f, 0.25f}, t);
        }
    }
    // Long cloud streaks.
    const float streak = n.Fbm(x / 70.f, y / 4.f, 4);
    const float cl = std::clamp((streak - 0.55f) * 4.f, 0.f, 1.f) * std::clamp(y / 40.f, 0.f, 1.f);
    c = Mix(
        c,
        Mix(Rgb{0.35f, 0.08f, 0.30f}, Rgb{1.f, 0.55f, 0.45f}, std::clamp(y / kHorizon, 0.f, 1.f)),
        cl * 0.8f);
    return c;
}

float Ridge(const Noise& n, float x, float base, float height, float scale) {
    return base - height * n.Fbm(x / scale, 3.7f, 5);
}

}  // namespace

Picture MakeRipplePicture() {
    const Noise n(0x5EA5);
    const Noise m(0x3A71);
    Rng rng(0x57A25);
    Canvas c(320, 200);
    for (int y = 0; y < 200; ++y) {
        for (int x = 0; x < 320; ++x) {
            Rgb col;
            if (y < kHorizon) {
                col = SkyAt(n, x, y);
                // Far range (left and right), then near range.
                const float edge = std::abs(x - 160.f) / 160.f;
                const float far = Ridge(m, x, kHorizon + 2, 30 + 40 * edge, 40);
                const float near = Ridge(n, x + 500, kHorizon + 4, 14 + 70 * edge * edge, 28);
                if (y > near) {
                    col =
                        Mix(Rgb{0.05f, 0.01f, 0.10f}, Rgb{0.15f, 0.03f, 0.16f}, (y - near) / 40.f);
                } else if (y > far) {
                    col = Mix(col, Rgb{0.22f, 0.06f, 0.26f}, 0.85f);
                }
            } else {
                // The sea mirrors the sky, rocked by waves, with glitter under the sun.
                const float depth = (y - kHorizon) / float(200 - kHorizon);
                const float wave = std::sin(x / (3.f + 9 * depth) + y * 1.3f) * (1 + 5 * depth) +
                                   6 * (n.Fbm(x / (8.f + 30 * depth), y / 2.f, 3) - 0.5f);
                const float my =
                    std::clamp(2.f * kHorizon - y - 2 + wave * 0.6f, 0.f, kHorizon - 1.f);
                col = Scale(SkyAt(n, x + wave * 2, my), 0.75f - 0.35f * depth);
                col = Mix(col, Rgb{0.04f, 0.03f, 0.16f}, 0.25f + 0.4f * depth);
                const float g = n.Value(x / 2.f, y * 1.7f);
                const float beam = std::exp(-std::pow((x - kSunX) / (30 + 40 * depth), 2.f));
                if (g > 0.78f - 0.2f * beam) col = Mix(col, Rgb{1.f, 0.8f, 0.5f}, beam * 0.9f);
            }
            c.at(x, y) = col;
        }
    }
    // A few stars in the dark top of the sky.
    for (int k = 0; k < 60; ++k) {
        const int x = rng.Below(320), y = rng.Below(45);
        c.at(x, y) = Mix(c.at(x, y), Rgb{1, 1, 1}, 0.5f + 0.5f * static_cast<float>(rng.Unit()));
    }
    Picture pic;
    MedianCut(c, pic.pal, Slots(0, 255));
    pic.img = MapToPalette(c, pic.pal, Slots(0, 255), 0.35f);
    OrderByUse(pic.img, pic.pal);
    return pic;
}

}  // namespace zb::packgen
