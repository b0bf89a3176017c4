#include "backends/sdl/sdl_view.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace zb {

ViewRect FitPicture(int window_w, int window_h) {
    ViewRect r;
    if (window_w <= 0 || window_h <= 0) return r;
    if (int64_t(window_w) * 3 <= int64_t(window_h) * 4) {
        r.w = window_w;
        r.h = static_cast<int>(int64_t(window_w) * 3 / 4);
    } else {
        r.h = window_h;
        r.w = static_cast<int>(int64_t(window_h) * 4 / 3);
    }
    r.x = (window_w - r.w) / 2;
    r.y = (window_h - r.h) / 2;
    return r;
}

int PrescaleFactor(int view, int source, int max_size) {
    if (view <= 0 || source <= 0) return 1;
    int k = (view + source - 1) / source;
    if (max_size > 0) k = std::min(k, max_size / source);
    return std::max(k, 1);
}

std::vector<SharpTap> SharpTaps(int view, int source) {
    std::vector<SharpTap> taps(size_t(std::max(view, 0)));
    if (view <= 0 || source <= 0) return taps;
    const int64_t k = PrescaleFactor(view, source);
    const int64_t pre = source * k;
    const int64_t den = 2 * int64_t(view);
    for (int i = 0; i < view; ++i) {
        // The sample point in prescaled pixels, less half a pixel: ((2i + 1) * pre / view - 1) / 2.
        const int64_t num = (2 * int64_t(i) + 1) * pre - view;
        SharpTap& t = taps[size_t(i)];
        if (num <= 0) continue;  // at the left or top edge: pixel 0 alone
        const int64_t i0 = num / den;
        const int64_t i1 = std::min(i0 + 1, pre - 1);
        t.a = int(i0 / k);
        t.b = int(i1 / k);
        t.w = t.a == t.b ? 0 : int(((num % den) * 256 + den / 2) / den);
        if (t.w == 0) t.b = t.a;
        if (t.w == 256) t.a = t.b, t.w = 0;
    }
    return taps;
}

namespace {

uint32_t Blend(uint32_t p, uint32_t q, uint32_t w) {
    const uint32_t v = 256 - w;  // no channel carries into the next: 255 * 256 + 128 < 65536
    const uint32_t rb = ((p & 0xFF00FFu) * v + (q & 0xFF00FFu) * w + 0x800080u) >> 8 & 0xFF00FFu;
    const uint32_t g = ((p & 0xFF00u) * v + (q & 0xFF00u) * w + 0x8000u) >> 8 & 0xFF00u;
    return 0xFF000000u | rb | g;
}

void ScaleRow(const uint32_t* src, const std::vector<SharpTap>& xs, uint32_t* out) {
    for (size_t i = 0; i < xs.size(); ++i) {
        const SharpTap& t = xs[i];
        out[i] = t.w ? Blend(src[t.a], src[t.b], uint32_t(t.w)) : (0xFF000000u | src[t.a]);
    }
}

}  // namespace

void SharpScale(const uint32_t* src, int src_pitch, const std::vector<SharpTap>& xs,
                const std::vector<SharpTap>& ys, uint32_t* dst, int dst_pitch) {
    const size_t w = xs.size();
    // The last two source rows scaled across, as the view's rows go down through them.
    std::vector<uint32_t> rows(2 * w);
    int held[2] = {-1, -1};
    // Row `r` scaled across, into the slot that does not hold row `keep`.
    const auto row = [&](int r, int keep) -> const uint32_t* {
        for (int i = 0; i < 2; ++i) {
            if (held[i] == r) return rows.data() + size_t(i) * w;
        }
        const int i = held[0] == keep ? 1 : held[1] == keep ? 0 : held[0] < held[1] ? 0 : 1;
        held[i] = r;
        uint32_t* out = rows.data() + size_t(i) * w;
        ScaleRow(src + size_t(r) * size_t(src_pitch), xs, out);
        return out;
    };
    for (size_t y = 0; y < ys.size(); ++y) {
        const SharpTap& t = ys[y];
        uint32_t* out = dst + y * size_t(dst_pitch);
        const uint32_t* a = row(t.a, -1);
        if (t.w == 0) {
            std::memcpy(out, a, w * sizeof(uint32_t));
            continue;
        }
        const uint32_t* b = row(t.b, t.a);
        for (size_t x = 0; x < w; ++x) out[x] = Blend(a[x], b[x], uint32_t(t.w));
    }
}

void InitialWindowSize(int scale, int desktop_w, int desktop_h, int& w, int& h) {
    int k = scale;
    if (k <= 0) {
        // Leave room for panels and window borders.
        k = std::min(desktop_w * 4 / 5 / kViewUnitW, desktop_h * 4 / 5 / kViewUnitH);
        k = std::clamp(k, 1, 4);
    }
    w = kViewUnitW * k;
    h = kViewUnitH * k;
}

}  // namespace zb
