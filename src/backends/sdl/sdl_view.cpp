#include "backends/sdl/sdl_view.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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

// One view pixel across a source row: its tap's blend, or its pixel made opaque.
uint32_t TapPixel(const uint32_t* src, const SharpTap& t) {
    return t.w ? Blend(src[t.a], src[t.b], uint32_t(t.w)) : (0xFF000000u | src[t.a]);
}

void ScaleRowBaseline(const uint32_t* src, const std::vector<SharpTap>& xs, uint32_t* out) {
    for (size_t i = 0; i < xs.size(); ++i) {
        out[i] = TapPixel(src, xs[i]);
    }
}

void BlendRowsBaseline(const uint32_t* a, const uint32_t* b, uint32_t w, uint32_t* out, size_t n) {
    for (size_t x = 0; x < n; ++x) out[x] = Blend(a[x], b[x], w);
}

#if defined(__SSE2__)
// Four pixels at once, each byte as Blend makes it: (p * (256 - w) + q * w + 128) >> 8 in
// 16-bit lanes (no lane overflows: p * v + q * w <= 255 * 256), made opaque. `w01` holds the
// weights of pixels 0 and 1 (each over its four byte lanes), `w23` those of pixels 2 and 3.
__m128i Blend4(__m128i p, __m128i q, __m128i w01, __m128i w23) {
    const __m128i zero = _mm_setzero_si128(), full = _mm_set1_epi16(256);
    const __m128i half = _mm_set1_epi16(128);
    // Eight bytes of p and q widened to 16-bit lanes, blended by the weights `w`.
    const auto blend = [&](__m128i p16, __m128i q16, __m128i w) {
        const __m128i sum =
            _mm_add_epi16(_mm_mullo_epi16(p16, _mm_sub_epi16(full, w)), _mm_mullo_epi16(q16, w));
        return _mm_srli_epi16(_mm_add_epi16(sum, half), 8);
    };
    const __m128i lo = blend(_mm_unpacklo_epi8(p, zero), _mm_unpacklo_epi8(q, zero), w01);
    const __m128i hi = blend(_mm_unpackhi_epi8(p, zero), _mm_unpackhi_epi8(q, zero), w23);
    return _mm_or_si128(_mm_packus_epi16(lo, hi), _mm_set1_epi32(int(0xFF000000u)));
}

// Two pixels' weights, each over its pixel's four 16-bit lanes.
__m128i Weights(int w0, int w1) {
    return _mm_unpacklo_epi64(_mm_set1_epi16(short(w0)), _mm_set1_epi16(short(w1)));
}

void ScaleRow(const uint32_t* src, const std::vector<SharpTap>& xs, uint32_t* out) {
    const size_t n = xs.size();
    size_t i = 0;
    for (; i + 4 <= n; i += 4) {
        const SharpTap* t = xs.data() + i;
        const __m128i p =
            _mm_set_epi32(int(src[t[3].a]), int(src[t[2].a]), int(src[t[1].a]), int(src[t[0].a]));
        __m128i r;
        if ((t[0].w | t[1].w | t[2].w | t[3].w) == 0) {
            r = _mm_or_si128(p, _mm_set1_epi32(int(0xFF000000u)));
        } else {
            const __m128i q = _mm_set_epi32(int(src[t[3].b]), int(src[t[2].b]), int(src[t[1].b]),
                                            int(src[t[0].b]));
            r = Blend4(p, q, Weights(t[0].w, t[1].w), Weights(t[2].w, t[3].w));
        }
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), r);
    }
    for (; i < n; ++i) {
        out[i] = TapPixel(src, xs[i]);
    }
}

void BlendRows(const uint32_t* a, const uint32_t* b, uint32_t w, uint32_t* out, size_t n) {
    const __m128i wv = _mm_set1_epi16(short(w));
    size_t x = 0;
    for (; x + 4 <= n; x += 4) {
        const __m128i p = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + x));
        const __m128i q = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + x));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x), Blend4(p, q, wv, wv));
    }
    for (; x < n; ++x) out[x] = Blend(a[x], b[x], w);
}
#else
void ScaleRow(const uint32_t* src, const std::vector<SharpTap>& xs, uint32_t* out) {
    ScaleRowBaseline(src, xs, out);
}
void BlendRows(const uint32_t* a, const uint32_t* b, uint32_t w, uint32_t* out, size_t n) {
    BlendRowsBaseline(a, b, w, out, n);
}
#endif

// The scale with the given row forms.
template <auto scale_row, auto blend_rows>
void SharpScaleWith(const uint32_t* src, int src_pitch, const std::vector<SharpTap>& xs,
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
        scale_row(src + size_t(r) * size_t(src_pitch), xs, out);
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
        blend_rows(a, b, uint32_t(t.w), out, w);
    }
}

}  // namespace

void SharpScale(const uint32_t* src, int src_pitch, const std::vector<SharpTap>& xs,
                const std::vector<SharpTap>& ys, uint32_t* dst, int dst_pitch) {
    SharpScaleWith<ScaleRow, BlendRows>(src, src_pitch, xs, ys, dst, dst_pitch);
}

void SharpScaleBaseline(const uint32_t* src, int src_pitch, const std::vector<SharpTap>& xs,
                        const std::vector<SharpTap>& ys, uint32_t* dst, int dst_pitch) {
    SharpScaleWith<ScaleRowBaseline, BlendRowsBaseline>(src, src_pitch, xs, ys, dst, dst_pitch);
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

WindowPlace PlaceWindow(int scale, const ViewRect& usable) {
    WindowPlace p;
    const int most =
        std::max(1, std::min(usable.w / kViewUnitW, (usable.h - kTitleBarRoom) / kViewUnitH));
    if (scale <= 0) {
        InitialWindowSize(0, usable.w, usable.h, p.w, p.h);
        p.scale = p.w / kViewUnitW;
    } else {
        p.scale = std::min(scale, most);
        p.limited = scale > most;
        p.w = kViewUnitW * p.scale;
        p.h = kViewUnitH * p.scale;
    }
    p.x = usable.x + std::max(0, (usable.w - p.w) / 2);
    p.y = usable.y + std::max(kTitleBarRoom, (usable.h - p.h) / 2);
    return p;
}

int ScaleOfWindow(int w, int h) {
    const double units = std::min(double(w) / kViewUnitW, double(h) / kViewUnitH);
    return std::clamp(int(units + 0.5), 1, 16);
}

}  // namespace zb
