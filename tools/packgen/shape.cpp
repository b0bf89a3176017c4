/*
 * Builds and shades coverage masks, which double as height fields. A rendered text is placed on a
 * larger mask, widened, softened or turned into a distance map, and Light then reads slopes from a
 * height field made of such masks. Apart from Merge, which changes its first argument, the
 * functions return new values and leave their inputs alone.
 */
#include "shape.h"

#include <algorithm>
#include <cmath>

namespace zb::packgen {

Mask Place(const TextMask& text, int w, int h, int x, int y) {
    Mask out(w, h);
    for (int j = 0; j < text.mask.h; ++j) {
        for (int i = 0; i < text.mask.w; ++i) {
            const int X = x + i, Y = y + j;
            if (X >= 0 && Y >= 0 && X < w && Y < h) out.at(X, Y) = text.mask.at(i, j);
        }
    }
    return out;
}

void Merge(Mask& into, const Mask& from) {
    for (size_t i = 0; i < into.v.size() && i < from.v.size(); ++i) {
        // Taking the maximum instead of the sum keeps overlapping shapes within 0..1.
        into.v[i] = std::max(into.v[i], from.v[i]);
    }
}

Mask Blur(const Mask& m, int radius, int passes) {
    Mask a = m, b(m.w, m.h);
    // A square box blur splits into a row pass from a to b and a column pass back to a, so radius
    // 2 costs 5 + 5 samples per pixel instead of 25.
    const float norm = 1.f / (2 * radius + 1);
    for (int p = 0; p < passes; ++p) {
        for (int y = 0; y < m.h; ++y) {
            for (int x = 0; x < m.w; ++x) {
                float s = 0;
                for (int k = -radius; k <= radius; ++k) s += a.at(std::clamp(x + k, 0, m.w - 1), y);
                b.at(x, y) = s * norm;
            }
        }
        for (int y = 0; y < m.h; ++y) {
            for (int x = 0; x < m.w; ++x) {
                float s = 0;
                for (int k = -radius; k <= radius; ++k) s += b.at(x, std::clamp(y + k, 0, m.h - 1));
                a.at(x, y) = s * norm;
            }
        }
    }
    return a;
}

Mask Grow(const Mask& m, float radius) {
    Mask out(m.w, m.h);
    const int r = static_cast<int>(std::ceil(radius));
    for (int y = 0; y < m.h; ++y) {
        for (int x = 0; x < m.w; ++x) {
            if (m.at(x, y) < 0.5f) continue;
            for (int dy = -r; dy <= r; ++dy) {
                for (int dx = -r; dx <= r; ++dx) {
                    // Radius 1.5 scans offsets up to 2: (1, 1) has squared length 2 and passes the
                    // limit of 2.25, while (2, 0) with 4 does not.
                    if (dx * dx + dy * dy > radius * radius) continue;
                    const int X = x + dx, Y = y + dy;
                    if (X >= 0 && Y >= 0 && X < m.w && Y < m.h) out.at(X, Y) = 1.f;
                }
            }
        }
    }
    return out;
}

Mask InsideDistance(const Mask& m) {
    const float big = 1e6f;
    Mask d(m.w, m.h);
    for (size_t i = 0; i < m.v.size(); ++i) d.v[i] = m.v[i] >= 0.5f ? big : 0.f;
    auto get = [&](int x, int y) { return d.get(x, y); };  // outside the mask counts as edge
    for (int y = 0; y < m.h; ++y) {
        for (int x = 0; x < m.w; ++x) {
            float& v = d.at(x, y);
            if (v == 0) continue;
            // This sweep takes distances from the left and above, where values are already final
            // for this direction. The reverse sweep adds the other sides: across a tall stroke
            // five pixels wide, 1 2 3 4 5 becomes 1 2 3 2 1.
            v = std::min({v, get(x - 1, y) + 1.f, get(x, y - 1) + 1.f, get(x - 1, y - 1) + 1.4142f,
                          get(x + 1, y - 1) + 1.4142f});
        }
    }
    for (int y = m.h - 1; y >= 0; --y) {
        for (int x = m.w - 1; x >= 0; --x) {
            float& v = d.at(x, y);
            if (v == 0) continue;
            v = std::min({v, get(x + 1, y) + 1.f, get(x, y + 1) + 1.f, get(x + 1, y + 1) + 1.4142f,
                          get(x - 1, y + 1) + 1.4142f});
        }
    }
    return d;
}

float Light(const Mask& height, int x, int y, float lx, float ly, float lz, float strength) {
    // The two samples are two pixels apart, hence the half.
    const float gx = (height.get(x + 1, y) - height.get(x - 1, y)) * 0.5f * strength;
    const float gy = (height.get(x, y + 1) - height.get(x, y - 1)) * 0.5f * strength;
    // The normal leans away from rising ground. As y grows downwards, a negative ly means light
    // from the top of the picture.
    float nx = -gx, ny = -gy, nz = 1.f;
    const float nl = std::sqrt(nx * nx + ny * ny + nz * nz);
    nx /= nl, ny /= nl, nz /= nl;
    const float ll = std::sqrt(lx * lx + ly * ly + lz * lz);
    lx /= ll, ly /= ll, lz /= ll;
    const float diffuse = std::max(0.f, nx * lx + ny * ly + nz * lz);
    // Reflection of the light about the normal, seen from straight above.
    const float rz = 2 * diffuse * nz - lz;
    const float spec = std::pow(std::max(0.f, rz), 24.f);
    // Flat ground under MakeSwap's light has a diffuse term of about 0.59 and almost no highlight,
    // giving 0.15 + 0.41 = 0.56.
    return std::clamp(0.15f + 0.7f * diffuse + 0.5f * spec, 0.f, 1.f);
}

}  // namespace zb::packgen
