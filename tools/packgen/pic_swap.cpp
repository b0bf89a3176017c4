// The rotozoom texture: a 256x256 plate of 4x4 bevelled metal tiles, alternately embossed with
// a "Z" and set with a round red stone, brushed and lit from the upper left. The metal uses the
// dot ramp in 1..63; the stones use red shades of the default palette. It tiles seamlessly.
#include <cmath>

#include "noise.h"
#include "palettes.h"
#include "pictures.h"
#include "quantize.h"
#include "shape.h"
#include "text.h"

namespace zb::packgen {
namespace {

constexpr int kSize = 256, kTile = 64;

}  // namespace

Picture MakeSwap() {
    Picture pic{Indexed(kSize, kSize), PresentsPalette()};
    const Noise n(0x5A4B);
    TextStyle st{"DejaVuSans-Bold.ttf", 44, 0};
    const TextMask z = RenderText(st, "Z");
    const Mask zm = Place(z, kTile, kTile, (kTile - z.mask.w) / 2, (kTile - z.mask.h) / 2);
    const Mask zd = InsideDistance(zm);

    Mask height(kSize, kSize);
    Mask gem(kSize, kSize);  // stone coverage
    for (int y = 0; y < kSize; ++y) {
        for (int x = 0; x < kSize; ++x) {
            const int tx = x / kTile, ty = y / kTile, lx = x % kTile, ly = y % kTile;
            const float edge =
                static_cast<float>(std::min({lx, ly, kTile - 1 - lx, kTile - 1 - ly}));
            float h = std::min(edge, 5.f) / 5.f * 2.f;  // bevel up to the plate
            if (edge < 1) h = 0;                        // seam between tiles
            const float cx = lx - 31.5f, cy = ly - 31.5f, r = std::sqrt(cx * cx + cy * cy);
            if ((tx + ty) % 2 == 0) {
                h += std::min(zd.at(lx, ly), 3.f) / 3.f * 1.8f;
            } else {
                // Groove ring around a domed stone.
                if (r > 19 && r < 23) h -= 0.8f * std::sin((r - 19) / 4.f * 3.14159f);
                if (r < 15) {
                    h += 2.2f * std::sqrt(1 - (r / 15) * (r / 15));
                    gem.at(x, y) = 1.f;
                }
            }
            // Fine brushing along x (tiling: the noise repeats every 256 pixels).
            h += 0.25f * n.Fbm(x / 32.f, y / 2.f, 3, 0.5f, 8);
            height.at(x, y) = h;
        }
    }
    // Wrap-around lighting: sample the height field modulo the size.
    auto wh = [&](int x, int y) { return height.at((x + kSize) % kSize, (y + kSize) % kSize); };
    std::vector<int> reds;
    Canvas stone(kSize, kSize);
    for (int y = 0; y < kSize; ++y) {
        for (int x = 0; x < kSize; ++x) {
            Mask local(3, 3);
            for (int j = 0; j < 3; ++j) {
                for (int i = 0; i < 3; ++i) local.at(i, j) = wh(x + i - 1, y + j - 1);
            }
            const float l = Light(local, 1, 1, -1.f, -1.3f, 1.2f, 1.5f);
            const float grain = 0.06f * (n.Value(x * 0.9f, y * 0.35f, 0) - 0.5f);
            if (gem.at(x, y) > 0) {
                stone.at(x, y) = Mix(Rgb{0.15f, 0.f, 0.02f}, Rgb{1.f, 0.55f, 0.5f}, l * l);
            } else {
                const float v = std::clamp(l + grain, 0.f, 1.f);
                pic.img.at(x, y) = static_cast<uint8_t>(1 + std::lround(v * 62));
            }
        }
    }
    // The stones take the default palette's reds (entries 64 and above; 1..63 are the ramp).
    std::vector<int> allowed;
    const Pal6& p = pic.pal;
    for (int i = 64; i <= 247; ++i) {
        if (p[3 * i] > p[3 * i + 1] + 8 && p[3 * i] > p[3 * i + 2] + 8) allowed.push_back(i);
    }
    const Indexed mapped = MapToPalette(stone, p, allowed, 0.8f);
    for (int y = 0; y < kSize; ++y) {
        for (int x = 0; x < kSize; ++x) {
            if (gem.at(x, y) > 0) pic.img.at(x, y) = mapped.at(x, y);
        }
    }
    return pic;
}

}  // namespace zb::packgen
