// The closing picture: "THE END" in bevelled chrome over a starry nebula, a bevelled window
// and the credits. The window's pixels are 0, which the end scene leaves undrawn, so the last
// rotozoom frame stays visible inside it: entries 0..63 and every entry the texture uses are
// those of the dots palette, so that frame keeps its colours. Everything else is drawn in the
// remaining entries, never in 0 or 14.
#include <algorithm>
#include <set>

#include "noise.h"
#include "palettes.h"
#include "pictures.h"
#include "quantize.h"
#include "rng.h"
#include "shape.h"
#include "text.h"

namespace zb::packgen {
namespace {

// Both corners belong to the window, so it is 133 by 83 pixels.
constexpr int kWinX0 = 18, kWinY0 = 86, kWinX1 = 150, kWinY1 = 168;  // window, inclusive

// The mask must be as large as the canvas, since both are walked with one index. The whole shadow,
// two pixels right and down, goes in before any ink, so no letter is darkened by its neighbour's
// shadow. A shadow of 0 skips that pass.
void DrawText(Canvas& c, const Mask& m, Rgb ink, float shadow) {
    for (int y = 0; y < c.h; ++y) {
        for (int x = 0; x < c.w; ++x) {
            if (shadow > 0 && x >= 2 && y >= 2) {
                c.at(x, y) = Mix(c.at(x, y), Rgb{0, 0, 0}, shadow * m.at(x - 2, y - 2));
            }
        }
    }
    for (size_t i = 0; i < c.px.size(); ++i) c.px[i] = Mix(c.px[i], ink, m.v[i]);
}

}  // namespace

Picture MakeEnd(const Picture& swap) {
    const Pal6 dots = PresentsPalette();
    std::set<int> reserved;
    for (int i = 0; i <= 63; ++i) reserved.insert(i);
    // These entries must keep their dots colours for the frame seen through the window, so the end
    // picture may not redefine them.
    for (uint8_t v : swap.img.px) reserved.insert(v);
    std::vector<int> free_slots;
    for (int i = 0; i < 256; ++i) {
        if (!reserved.count(i)) free_slots.push_back(i);
    }

    const Noise n(0xE7D);
    Rng rng(0xE7D5);
    Canvas c(320, 200);
    for (int y = 0; y < 200; ++y) {
        for (int x = 0; x < 320; ++x) {
            const float t = y / 199.f;
            Rgb col = Mix(Rgb{0.02f, 0.02f, 0.10f}, Rgb{0.12f, 0.03f, 0.18f}, t);
            const float neb = n.Fbm(x / 60.f, y / 60.f, 5);
            const float neb2 = n.Fbm(x / 25.f + 9, y / 25.f, 4);
            // The nebula adds nothing where neb is below 0.45 and reaches full strength near 0.9,
            // which leaves dark sky between the clouds.
            col = Add(col, Scale(Mix(Rgb{0.15f, 0.05f, 0.35f}, Rgb{0.45f, 0.1f, 0.3f}, neb2),
                                 std::clamp((neb - 0.45f) * 2.2f, 0.f, 1.f)));
            c.at(x, y) = col;
        }
    }
    for (int k = 0; k < 160; ++k) {
        const int x = rng.Below(320), y = rng.Below(200);
        const float b = 0.4f + 0.6f * static_cast<float>(rng.Unit());
        c.at(x, y) = Mix(c.at(x, y), Rgb{0.9f, 0.9f, 1.f}, b);
    }

    // "THE END", bevelled chrome.
    TextStyle big{"DejaVuSerif-Bold.ttf", 60, 4};
    // The fitted size is needed again below to estimate the height of the capitals.
    big.pixel_size = FitTextSize(big, "THE END", 300, 70, 64);
    const TextMask te = RenderText(big, "THE END");
    const int tx = (320 - te.mask.w) / 2, ty = 10;
    const Mask tm = Place(te, 320, 200, tx, ty);
    // Added before the letters are drawn, so they cover its middle and only the halo around them
    // shows.
    const Mask glow = Blur(Grow(tm, 2.f), 4, 3);
    for (size_t i = 0; i < c.px.size(); ++i)
        c.px[i] = Add(c.px[i], Scale(Rgb{0.2f, 0.3f, 0.6f}, 0.5f * glow.v[i]));
    const Mask td = InsideDistance(tm);
    Mask th(320, 200);
    // Capping the distance to the edge gives a slope 3.5 pixels wide with a flat top; Light shades
    // this as a height field.
    for (size_t i = 0; i < td.v.size(); ++i) th.v[i] = std::min(td.v[i], 3.5f);
    // Capitals are taken to rise 0.72 of the pixel size above the baseline: 43.2 pixels at size
    // 60.
    const float top = ty + te.baseline - big.pixel_size * 0.72f, bottom = ty + te.baseline;
    for (int y = 0; y < 200; ++y) {
        for (int x = 0; x < 320; ++x) {
            const float cov = tm.at(x, y);
            if (cov <= 0) continue;
            const float t = std::clamp((y - top) / (bottom - top), 0.f, 1.f);
            // The reflection falls from 1 to 0.65 at mid-height, drops at once to 0.2 and climbs
            // back to 0.75 at the baseline. That jump is the chrome's horizon.
            const float env = t < 0.5f ? 1.f - 0.7f * t : 0.2f + 1.1f * (t - 0.5f);
            const float l = Light(th, x, y, -1, -1.2f, 1.1f, 1.4f);
            const float v = std::clamp(0.5f * env + 0.7f * (l - 0.45f) + 0.2f, 0.f, 1.f);
            // Dark blue turns to light blue until v is about 0.71; from 0.7 up white is mixed in,
            // reaching pure white at 1.
            const Rgb chrome =
                Mix(Mix(Rgb{0.05f, 0.08f, 0.25f}, Rgb{0.55f, 0.7f, 0.95f}, std::min(1.f, v * 1.4f)),
                    Rgb{1, 1, 1}, std::max(0.f, v - 0.7f) / 0.3f);
            c.at(x, y) = Mix(c.at(x, y), chrome, cov);
        }
    }

    // The window's bevelled frame.
    for (int y = kWinY0 - 5; y <= kWinY1 + 5; ++y) {
        // Fills the whole rectangle, window included; the window's part is overwritten with 0 at
        // the end.
        for (int x = kWinX0 - 5; x <= kWinX1 + 5; ++x) {
            // Distance to the nearest outer edge of the frame, 0 on its outermost pixels.
            const int d =
                std::min({x - (kWinX0 - 5), y - (kWinY0 - 5), kWinX1 + 5 - x, kWinY1 + 5 - y});
            // True for the half nearer the top left corner.
            const bool lit =
                (x - (kWinX0 - 5)) + (y - (kWinY0 - 5)) < (kWinX1 + 5 - x) + (kWinY1 + 5 - y);
            const bool outer = d < 2;
            // The outer two pixels are bright at the top left and dark at the bottom right;
            // further in this is reversed, so the frame looks raised outside and sunken inside.
            float v = outer ? (lit ? 0.85f : 0.35f) : (lit ? 0.4f : 0.8f);
            v += 0.05f * (n.Value(x * 0.7f, y * 0.7f) - 0.5f);
            c.at(x, y) = Mix(Rgb{0.1f, 0.1f, 0.2f}, Rgb{0.8f, 0.82f, 0.95f}, v);
        }
    }

    // Credits to the right of the window.
    const struct {
        const char* role;
        const char* name;
    } credits[] = {{"code", "Kvazimodo"}, {"graphics", "Lumen Pyle"}, {"music", "Dr. Gnome"}};
    // Each role sits above its name, and y then moves down by both heights plus 2.
    int y = kWinY0 - 4;
    for (const auto& cr : credits) {
        const TextMask role = RenderText({"DejaVuSans.ttf", 10, 1}, cr.role);
        const TextMask name = RenderText({"DejaVuSans-Bold.ttf", 15, 0}, cr.name);
        DrawText(c, Place(role, 320, 200, 166, y), Rgb{0.65f, 0.55f, 0.9f}, 0.f);
        DrawText(c, Place(name, 320, 200, 174, y + role.mask.h), Rgb{1.f, 0.85f, 0.45f}, 0.8f);
        y += role.mask.h + name.mask.h + 2;
    }
    const TextMask thanks =
        RenderText({"DejaVuSerif-Italic.ttf", 12, 0}, "thanks for watching - zembrola system");
    DrawText(c, Place(thanks, 320, 200, (320 - thanks.mask.w) / 2, 181), Rgb{0.75f, 0.8f, 1.f},
             0.8f);

    Picture pic;
    pic.pal = dots;  // reserved entries as the texture is shown; the rest is chosen below
    // Must come before the mapping, which needs the free entries' colours. Both get only
    // free_slots, so the reserved entries stay as copied from dots.
    MedianCut(c, pic.pal, free_slots);
    pic.img = MapToPalette(c, pic.pal, free_slots, 0.5f);
    // Done after mapping because 0 is reserved: MapToPalette is not offered it, and clearing the
    // canvas earlier would give some other dark entry instead.
    for (int yy = kWinY0; yy <= kWinY1; ++yy) {
        for (int x = kWinX0; x <= kWinX1; ++x) pic.img.at(x, yy) = 0;
    }
    return pic;
}

}  // namespace zb::packgen
