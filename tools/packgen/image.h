// Plain picture records of the generator: indexed pictures with a 6-bit palette, and
// floating-point RGB canvases that are quantised into indexed pictures.
#pragma once
#include <algorithm>
#include <array>
#include <cstdint>
#include <vector>

namespace zb::packgen {

// 256 entries of red, green, blue on the DAC's 6-bit scale (0..63).
using Pal6 = std::array<uint8_t, 768>;

struct Indexed {
    int w = 0, h = 0;
    std::vector<uint8_t> px;  // row-major, top row first

    Indexed() = default;
    Indexed(int width, int height, uint8_t fill = 0)
        : w(width), h(height), px(static_cast<size_t>(width) * height, fill) {}
    uint8_t& at(int x, int y) { return px[static_cast<size_t>(y) * w + x]; }
    uint8_t at(int x, int y) const { return px[static_cast<size_t>(y) * w + x]; }
};

struct Rgb {
    float r = 0, g = 0, b = 0;  // 0..1
};

inline Rgb Mix(Rgb a, Rgb b, float t) {
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t};
}
inline Rgb Scale(Rgb a, float k) {
    return {a.r * k, a.g * k, a.b * k};
}
inline Rgb Add(Rgb a, Rgb b) {
    return {a.r + b.r, a.g + b.g, a.b + b.b};
}

struct Canvas {
    int w = 0, h = 0;
    std::vector<Rgb> px;

    Canvas(int width, int height) : w(width), h(height), px(static_cast<size_t>(width) * height) {}
    Rgb& at(int x, int y) { return px[static_cast<size_t>(y) * w + x]; }
    const Rgb& at(int x, int y) const { return px[static_cast<size_t>(y) * w + x]; }
};

// Single-channel coverage / height map, 0..1.
struct Mask {
    int w = 0, h = 0;
    std::vector<float> v;

    Mask() = default;
    Mask(int width, int height) : w(width), h(height), v(static_cast<size_t>(width) * height) {}
    float& at(int x, int y) { return v[static_cast<size_t>(y) * w + x]; }
    float at(int x, int y) const { return v[static_cast<size_t>(y) * w + x]; }
    // Zero outside the mask.
    float get(int x, int y) const { return (x < 0 || y < 0 || x >= w || y >= h) ? 0.f : at(x, y); }
};

inline void SetPal(Pal6& p, int i, int r, int g, int b) {
    p[3 * i] = static_cast<uint8_t>(std::clamp(r, 0, 63));
    p[3 * i + 1] = static_cast<uint8_t>(std::clamp(g, 0, 63));
    p[3 * i + 2] = static_cast<uint8_t>(std::clamp(b, 0, 63));
}
inline void SetPal(Pal6& p, int i, Rgb c) {
    auto q = [](float v) { return static_cast<int>(std::clamp(v, 0.f, 1.f) * 63.f + 0.5f); };
    SetPal(p, i, q(c.r), q(c.g), q(c.b));
}

// A 6-bit component as a file stores it: the reader's divide by 4 gives it back exactly.
inline uint8_t To8Bit(uint8_t v6) {
    return static_cast<uint8_t>((v6 << 2) | (v6 >> 4));
}

}  // namespace zb::packgen
