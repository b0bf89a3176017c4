// The "presents" caption: chrome lettering in the dot ramp's upper colours (51..63) with a
// dark blue rim and a black drop shadow (248), on the key 64. Every drawn colour is 51 or
// above, so the dots circling the caption never draw on it or erase it.
#include <cmath>

#include "palettes.h"
#include "pictures.h"
#include "shape.h"
#include "text.h"

namespace zb::packgen {
namespace {

constexpr uint8_t kKey = 64;
constexpr uint8_t kShadow = 248;  // black in the default palette

// The default-palette entry nearest to (r, g, b) among 65..247.
uint8_t Nearest(const Pal6& p, int r, int g, int b) {
    int best = 1 << 30, best_i = 65;
    for (int i = 65; i <= 247; ++i) {
        const int dr = p[3 * i] - r, dg = p[3 * i + 1] - g, db = p[3 * i + 2] - b;
        const int d = dr * dr + dg * dg + db * db;
        if (d < best) best = d, best_i = i;
    }
    return static_cast<uint8_t>(best_i);
}

}  // namespace

Picture MakePresents() {
    Picture pic{Indexed(180, 22, kKey), PresentsPalette()};
    TextStyle style{"DejaVuSerif-Bold.ttf", 24, 4, true};
    style.pixel_size = FitTextSize(style, "PRESENTS", 172, 17, 30);
    const TextMask text = RenderText(style, "PRESENTS");
    const int ox = (180 - text.mask.w) / 2 - 1, oy = (22 - text.mask.h) / 2;
    const Mask m = Place(text, 180, 22, ox, oy);
    const Mask rim = Grow(m, 1.0f);
    const uint8_t rim_colour = Nearest(pic.pal, 0, 4, 16);
    // Vertical extent of the capitals, for the chrome horizon.
    const float top = static_cast<float>(oy);
    const float bottom = oy + text.baseline;
    for (int y = 0; y < 22; ++y) {
        for (int x = 0; x < 180; ++x) {
            if (m.at(x, y) >= 0.5f) {
                const float t = std::clamp((y - top) / (bottom - top), 0.f, 1.f);
                // Chrome: bright sky above the horizon, a dark band under it, a lighter floor.
                const float v = t < 0.5f ? 1.f - 0.5f * t : 0.15f + 0.9f * (t - 0.5f);
                pic.img.at(x, y) =
                    static_cast<uint8_t>(51 + std::lround(std::clamp(v, 0.f, 1.f) * 12));
            } else if (rim.at(x, y) > 0.f) {
                pic.img.at(x, y) = rim_colour;
            } else if (x >= 2 && y >= 2 && m.at(x - 2, y - 2) >= 0.5f) {
                pic.img.at(x, y) = kShadow;
            }
        }
    }
    return pic;
}

}  // namespace zb::packgen
