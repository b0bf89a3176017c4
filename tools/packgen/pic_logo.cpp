// The logo: "Zembrola" in bevelled gold chrome over "system" in blue chrome, with a violet
// glow, a spectrum bar on the top rows (stretched down the screen before the logo unrolls)
// and a thinner one above the ticker strip. Rows 184..199 stay black for the ticker, whose lit
// colour 255 is a bright warm white.
#include <cmath>

#include "noise.h"
#include "pictures.h"
#include "rng.h"
#include "shape.h"
#include "text.h"

namespace zb::packgen {
namespace {

// Palette layout.
constexpr int kGold = 1, kGoldN = 96;    // 1..96
constexpr int kBlue = 97, kBlueN = 64;   // 97..160
constexpr int kGlow = 161, kGlowN = 31;  // 161..191
constexpr int kBar = 192, kBarN = 62;    // 192..253
constexpr int kStar = 254;
constexpr int kTicker = 255;

void Ramp(Pal6& p, int first, int n, const std::vector<Rgb>& stops) {
    for (int i = 0; i < n; ++i) {
        const float t = i / float(n - 1) * (stops.size() - 1);
        const int k = std::min(static_cast<int>(stops.size()) - 2, static_cast<int>(t));
        SetPal(p, first + i, Mix(stops[k], stops[k + 1], t - k));
    }
}

Rgb Hue(float h) {
    h = h - std::floor(h);
    const float r = std::clamp(std::abs(h * 6 - 3) - 1, 0.f, 1.f);
    const float g = std::clamp(2 - std::abs(h * 6 - 2), 0.f, 1.f);
    const float b = std::clamp(2 - std::abs(h * 6 - 4), 0.f, 1.f);
    return {r, g, b};
}

Pal6 LogoPalette() {
    Pal6 p{};
    Ramp(p, kGold, kGoldN,
         {{0.08f, 0.03f, 0.0f},
          {0.45f, 0.18f, 0.02f},
          {0.85f, 0.55f, 0.12f},
          {1.f, 0.85f, 0.35f},
          {1.f, 1.f, 0.85f}});
    Ramp(p, kBlue, kBlueN,
         {{0.02f, 0.03f, 0.12f}, {0.08f, 0.22f, 0.55f}, {0.35f, 0.65f, 0.95f}, {0.9f, 0.97f, 1.f}});
    Ramp(p, kGlow, kGlowN, {{0.03f, 0.0f, 0.06f}, {0.22f, 0.05f, 0.38f}});
    for (int i = 0; i < kBarN; ++i) SetPal(p, kBar + i, Scale(Hue(i / float(kBarN)), 0.95f));
    SetPal(p, kStar, 40, 44, 56);
    SetPal(p, kTicker, 63, 63, 52);
    return p;
}

// Chrome shading of a bevelled mask: brightness 0..1 at (x, y). `top` and `bottom` bound the
// letters for the chrome horizon.
float Chrome(const Mask& height, int x, int y, float top, float bottom) {
    const float t = std::clamp((y - top) / (bottom - top), 0.f, 1.f);
    const float env = t < 0.52f ? 0.95f - 0.55f * t / 0.52f : 0.15f + 0.75f * (t - 0.52f) / 0.48f;
    const float light = Light(height, x, y, -1.f, -1.2f, 1.1f, 1.6f);
    return std::clamp(0.55f * env + 0.65f * (light - 0.45f) + 0.15f, 0.f, 1.f);
}

}  // namespace

Picture MakeLogo() {
    Picture pic{Indexed(320, 200, 0), LogoPalette()};
    Indexed& img = pic.img;

    TextStyle big{"DejaVuSans-Bold.ttf", 72, 1, true};
    big.pixel_size = FitTextSize(big, "Zembrola", 290, 80, 96);
    const TextMask zem = RenderText(big, "Zembrola");
    TextStyle small{"DejaVuSans-Bold.ttf", 30, 9, true};
    const TextMask sys = RenderText(small, "SYSTEM");

    // The two lines centred in the rows above the ticker.
    const int gap = 14;
    const int zx = (320 - zem.mask.w) / 2, zy = (180 - (zem.mask.h + gap + sys.mask.h)) / 2;
    const int sy = zy + zem.mask.h + gap, sx = (320 - sys.mask.w) / 2;
    const Mask zm = Place(zem, 320, 200, zx, zy);
    const Mask sm = Place(sys, 320, 200, sx, sy);
    Mask all = zm;
    Merge(all, sm);

    // Stars, then the glow, then the letters.
    Rng rng(0x10607);
    for (int k = 0; k < 90; ++k) {
        const int x = rng.Below(320), y = 8 + rng.Below(168);
        img.at(x, y) = kStar;
    }
    const Mask glow = Blur(Grow(all, 3.f), 5, 3);
    for (int y = 0; y < 182; ++y) {
        for (int x = 0; x < 320; ++x) {
            const float g = glow.at(x, y);
            if (g > 0.04f)
                img.at(x, y) = static_cast<uint8_t>(
                    kGlow + std::lround(std::min(1.f, g * 1.2f) * (kGlowN - 1)));
        }
    }
    auto letters = [&](const Mask& m, int first, int n, float bevel, float top, float bottom) {
        const Mask dist = InsideDistance(m);
        Mask height(320, 200);
        for (size_t i = 0; i < dist.v.size(); ++i)
            height.v[i] = std::min(dist.v[i], bevel) / bevel * 3.f;
        height = Blur(height, 1, 1);
        for (int y = 0; y < 200; ++y) {
            for (int x = 0; x < 320; ++x) {
                const float c = m.at(x, y);
                if (c < 0.25f) continue;
                float v = Chrome(height, x, y, top, bottom);
                if (c < 0.5f) v *= c * 1.4f;  // soft edge toward the dark end of the ramp
                img.at(x, y) = static_cast<uint8_t>(first + std::lround(v * (n - 1)));
            }
        }
    };
    letters(zm, kGold, kGoldN, 4.f, zy + zem.baseline - big.pixel_size * 0.72f,
            zy + zem.baseline + 2.f);
    letters(sm, kBlue, kBlueN, 2.5f, sy + sys.baseline - small.pixel_size * 0.72f,
            sy + sys.baseline + 1.f);

    // Spectrum bars: rows 0..2 at the top, row 180 above the ticker.
    for (int x = 0; x < 320; ++x) {
        const uint8_t c = static_cast<uint8_t>(kBar + (x * kBarN) / 320);
        for (int y = 0; y < 3; ++y) img.at(x, y) = c;
        img.at(x, 180) = c;
    }
    for (int y = 184; y < 200; ++y) {
        for (int x = 0; x < 320; ++x) img.at(x, y) = 0;
    }
    return pic;
}

}  // namespace zb::packgen
