// The greetings: a plasma background whose palette is one smooth colour cycle over entries
// 0..254 (the melt raises every index by about one per pass and wraps 254 to 0, so the
// picture flows through the cycle as it blurs), and 255 white for the lettering,
// which the melt never produces. The five greeting pictures hold white names with a rim and
// shadow in the cycle's darkest colour, on 0.
#include <cmath>
#include <string>
#include <vector>

#include "noise.h"
#include "pictures.h"
#include "shape.h"
#include "text.h"

namespace zb::packgen {
namespace {

constexpr int kCycle = 255;  // entries 0..254: the melt's values
constexpr int kDark = 102;   // darkest point of the cycle
constexpr uint8_t kRim = kDark, kInk = 255;

Pal6 CyclePalette() {
    Pal6 p{};
    // Stops of the cycle by entry. Once the melt has run a while, most pixels sit just below the
    // wrap (entries 200..253), so that stretch is the warm one; the darkest point, rarely
    // reached, is also the rim colour of the lettering.
    const struct {
        int at;
        Rgb c;
    } stops[] = {{0, {0.62f, 0.14f, 0.70f}},     {50, {0.26f, 0.05f, 0.46f}},
                 {kDark, {0.02f, 0.02f, 0.06f}}, {136, {0.05f, 0.15f, 0.50f}},
                 {172, {0.10f, 0.52f, 0.62f}},   {204, {0.90f, 0.62f, 0.15f}},
                 {228, {0.95f, 0.32f, 0.10f}},   {244, {0.88f, 0.20f, 0.45f}},
                 {kCycle, {0.62f, 0.14f, 0.70f}}};
    for (int i = 0; i < kCycle; ++i) {
        int k = 0;
        while (stops[k + 1].at <= i) ++k;
        const float f = (i - stops[k].at) / float(stops[k + 1].at - stops[k].at);
        SetPal(p, i, Mix(stops[k].c, stops[k + 1].c, f * f * (3 - 2 * f)));
    }
    SetPal(p, kInk, 63, 63, 63);
    return p;
}

Indexed Plasma() {
    Indexed img(320, 200);
    const Noise noise(0x63EE7);
    for (int y = 0; y < 200; ++y) {
        for (int x = 0; x < 320; ++x) {
            const float v =
                std::sin(x / 23.f) + std::sin(y / 17.f + x / 41.f) +
                std::sin(std::sqrt(float((x - 210) * (x - 210) + (y - 70) * (y - 70))) / 13.f) +
                2.2f * noise.Fbm(x / 64.f, y / 64.f, 3);
            // Two index steps per colour band: the same smooth look in half as many runs.
            const float t = v / 6.f * 0.9f;
            const int i = 2 * static_cast<int>(std::lround((t - std::floor(t)) * 127)) % 254;
            img.at(x, y) = static_cast<uint8_t>(i);
        }
    }
    return img;
}

struct Line {
    std::string text;
    std::string font;
    int size;
};

// Centres the lines vertically and horizontally; ink 255 with a rim and shadow in the darkest
// colour.
Indexed Lettering(const std::vector<Line>& lines) {
    std::vector<TextMask> masks;
    int total = 0;
    for (const Line& l : lines) {
        TextStyle st{l.font, l.size, 1};
        st.pixel_size = FitTextSize(st, l.text, 296, 80, l.size);
        masks.push_back(RenderText(st, l.text));
        total += masks.back().mask.h + 6;
    }
    Mask ink(320, 200);
    int y = (200 - total) / 2;
    for (const TextMask& m : masks) {
        Merge(ink, Place(m, 320, 200, (320 - m.mask.w) / 2, y));
        y += m.mask.h + 6;
    }
    const Mask rim = Grow(ink, 1.6f);
    Indexed img(320, 200, 0);
    for (int yy = 0; yy < 200; ++yy) {
        for (int x = 0; x < 320; ++x) {
            if (ink.at(x, yy) >= 0.5f) {
                img.at(x, yy) = kInk;
            } else if (rim.at(x, yy) > 0 || (x >= 3 && yy >= 3 && rim.at(x - 3, yy - 3) > 0)) {
                img.at(x, yy) = kRim;
            }
        }
    }
    return img;
}

}  // namespace

Greetings MakeGreetings() {
    Greetings g;
    g.pal = CyclePalette();
    g.background = Plasma();
    const std::string serif = "DejaVuSerif-BoldItalic.ttf", sans = "DejaVuSans-Bold.ttf",
                      cond = "DejaVuSansCondensed-Bold.ttf";
    g.texts[0] = Lettering(
        {{"greetings fly to", serif, 22}, {"Polar Mollusk", sans, 34}, {"Team Rhubarb", sans, 34}});
    g.texts[1] =
        Lettering({{"Velvet Thermos", cond, 38}, {"&", serif, 26}, {"Cobalt Oyster", cond, 38}});
    g.texts[2] = Lettering({{"Sixth Samovar", sans, 34}, {"Dial-Tone Union", sans, 34}});
    g.texts[3] = Lettering(
        {{"Marmalade Matrix", cond, 36}, {"Gribnik Labs", cond, 36}, {"Tundra Parrots", cond, 36}});
    g.texts[4] = Lettering({{"...and everyone", serif, 28}, {"we forgot!", serif, 28}});
    return g;
}

}  // namespace zb::packgen
