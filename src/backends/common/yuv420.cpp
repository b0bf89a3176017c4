#include "backends/common/yuv420.h"

#include <algorithm>
#include <cstring>
#include <iterator>

#if defined(__x86_64__) || defined(__i386__)
#include <tmmintrin.h>
#define ZB_YUV420_SHUFFLES 1
#endif

#include "backends/common/picture_scaler.h"
#include "platform/fastcopy.h"
#include "platform/picture.h"

namespace zb {

namespace {
constexpr uint8_t kBlackY = 16, kBlackC = 128;  // RGB 0,0,0 in limited range
}  // namespace

Yuv420Scaler::Yuv420Scaler(const std::vector<uint32_t>& x_from, const std::vector<uint32_t>& y_from,
                           int src_w, int src_h)
    : src_w_(src_w),
      src_h_(src_h),
      stride_((size_t(src_w) + 16 + 15) / 16 * 16),
      y_from_(y_from),
      planes_(3 * (size_t(src_h) + 1) * stride_) {
    const auto black = static_cast<uint32_t>(src_w);
    luma_ = MakePlan(x_from, black);
    std::vector<uint32_t> even(x_from.size() / 2), odd(x_from.size() / 2);
    for (size_t i = 0; i < even.size(); ++i) even[i] = x_from[2 * i], odd[i] = x_from[2 * i + 1];
    chroma_even_ = MakePlan(even, black);
    chroma_odd_ = MakePlan(odd, black);
    for (uint32_t& s : y_from_) {
        if (s >= uint32_t(src_h)) s = kOutside;
    }
    FillBlack();
}

Yuv420Scaler::Plan Yuv420Scaler::MakePlan(const std::vector<uint32_t>& from, uint32_t black) {
    Plan p;
    p.width = from.size();
    std::vector<uint32_t> at(from.size());
    for (size_t i = 0; i < from.size(); ++i) at[i] = from[i] < black ? from[i] : black;
    if (at.size() < 16) {
        p.from = at;
        return p;
    }
    for (size_t out = 0;; out += 16) {
        const size_t start = std::min(out, at.size() - 16);
        Plan::Chunk c{};
        c.out = static_cast<uint32_t>(start);
        const auto [lo, hi] = std::minmax_element(at.begin() + start, at.begin() + start + 16);
        c.base = *lo;
        c.shuffle = *hi - *lo <= 15;
        for (int i = 0; i < 16; ++i) {
            c.from[i] = at[start + i];
            c.control[i] = static_cast<uint8_t>(c.shuffle ? at[start + i] - *lo : 0);
        }
        p.chunks.push_back(c);
        if (start + 16 == at.size()) break;
    }
    return p;
}

const uint8_t* Yuv420Scaler::Row(int plane, uint32_t sy) const {
    const size_t row = sy == kOutside ? size_t(src_h_) : size_t(sy);
    return planes_.data() + (size_t(plane) * (size_t(src_h_) + 1) + row) * stride_;
}

uint8_t* Yuv420Scaler::Row(int plane, uint32_t sy) {
    return const_cast<uint8_t*>(static_cast<const Yuv420Scaler*>(this)->Row(plane, sy));
}

// The padding after every row and the whole kOutside row hold black; loading a source never
// writes there.
void Yuv420Scaler::FillBlack() {
    for (int plane = 0; plane < 3; ++plane) {
        const uint8_t v = plane == 0 ? kBlackY : kBlackC;
        for (int y = 0; y < src_h_; ++y) {
            std::memset(Row(plane, uint32_t(y)) + src_w_, v, stride_ - size_t(src_w_));
        }
        std::memset(Row(plane, kOutside), v, stride_);
    }
}

bool Yuv420Scaler::Available() {
#if defined(ZB_YUV420_SHUFFLES)
    static const bool ssse3 = __builtin_cpu_supports("ssse3");
    return ssse3;
#else
    return false;
#endif
}

void Yuv420Scaler::LoadIndexed(const uint8_t* pixels, const std::array<uint8_t, 768>& dac) {
    const std::array<uint8_t, 768> rgb = DacToRgb(dac);
    uint8_t ly[256], lu[256], lv[256];
    for (int k = 0; k < 256; ++k) {
        const Yuv c = RgbToYuv709(rgb[3 * k], rgb[3 * k + 1], rgb[3 * k + 2]);
        ly[k] = c.y, lu[k] = c.u, lv[k] = c.v;
    }
    for (int y = 0; y < src_h_; ++y) {
        const uint8_t* src = pixels + size_t(y) * size_t(src_w_);
        uint8_t* py = Row(0, uint32_t(y));
        uint8_t* pu = Row(1, uint32_t(y));
        uint8_t* pv = Row(2, uint32_t(y));
        for (int x = 0; x < src_w_; ++x) {
            const uint8_t k = src[x];
            py[x] = ly[k], pu[x] = lu[k], pv[x] = lv[k];
        }
    }
}

void Yuv420Scaler::LoadRgb(const uint8_t* rgb) {
    // Text screens hold a few colours: conversions are kept in a small table by colour.
    constexpr uint32_t kNone = 0xFFFFFFFFu;
    uint32_t keys[64];
    Yuv known[64];
    std::fill(std::begin(keys), std::end(keys), kNone);
    for (int y = 0; y < src_h_; ++y) {
        const uint8_t* src = rgb + size_t(y) * size_t(src_w_) * 3;
        uint8_t* py = Row(0, uint32_t(y));
        uint8_t* pu = Row(1, uint32_t(y));
        uint8_t* pv = Row(2, uint32_t(y));
        for (int x = 0; x < src_w_; ++x) {
            const uint8_t* p = src + 3 * x;
            const uint32_t key = uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16;
            const uint32_t slot = (key * 0x9E3779B1u) >> 26;
            if (keys[slot] != key) keys[slot] = key, known[slot] = RgbToYuv709(p[0], p[1], p[2]);
            const Yuv c = known[slot];
            py[x] = c.y, pu[x] = c.u, pv[x] = c.v;
        }
    }
}

#if defined(ZB_YUV420_SHUFFLES)
namespace {

__attribute__((target("ssse3"))) inline __m128i Take(const uint8_t* row, uint32_t base,
                                                     bool shuffle, const uint8_t* control,
                                                     const uint32_t* from) {
    if (shuffle) {
        const __m128i src = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + base));
        return _mm_shuffle_epi8(src, _mm_load_si128(reinterpret_cast<const __m128i*>(control)));
    }
    alignas(16) uint8_t t[16];
    for (int i = 0; i < 16; ++i) t[i] = row[from[i]];
    return _mm_load_si128(reinterpret_cast<const __m128i*>(t));
}

// The rounded mean of four byte vectors, exact: (a + b + c + d + 2) >> 2 in 16-bit lanes.
__attribute__((target("ssse3"))) inline __m128i Mean4(__m128i a, __m128i b, __m128i c, __m128i d) {
    const __m128i zero = _mm_setzero_si128(), two = _mm_set1_epi16(2);
    const auto half = [&](auto unpack) {
        __m128i s = _mm_add_epi16(unpack(a, zero), unpack(b, zero));
        s = _mm_add_epi16(s, _mm_add_epi16(unpack(c, zero), unpack(d, zero)));
        return _mm_srli_epi16(_mm_add_epi16(s, two), 2);
    };
    const __m128i lo = half([](__m128i x, __m128i z) { return _mm_unpacklo_epi8(x, z); });
    const __m128i hi = half([](__m128i x, __m128i z) { return _mm_unpackhi_epi8(x, z); });
    return _mm_packus_epi16(lo, hi);
}

}  // namespace
#endif

void Yuv420Scaler::Convert(uint8_t* out) const {
#if defined(ZB_YUV420_SHUFFLES)
    [ this, out ]() __attribute__((target("ssse3"))) {
        const size_t w = luma_.width, h = y_from_.size(), cw = w / 2, ch = h / 2;
        // Each distinct row is made once in `row_out` (in cache) and copied to every output row
        // that repeats it.
        std::vector<uint8_t> scratch(w);
        uint8_t* const row_out = scratch.data();
        const auto put = [](uint8_t* dst, const uint8_t* row, size_t n) { CopyBytes(dst, row, n); };
        for (size_t y = 0; y < h;) {
            const uint8_t* row = Row(0, y_from_[y]);
            for (const Plan::Chunk& c : luma_.chunks) {
                _mm_storeu_si128(reinterpret_cast<__m128i*>(row_out + c.out),
                                 Take(row, c.base, c.shuffle, c.control, c.from));
            }
            for (size_t x = 0; x < luma_.from.size(); ++x) row_out[x] = row[luma_.from[x]];
            const size_t first = y;
            do put(out + y * w, row_out, w);
            while (++y < h && y_from_[y] == y_from_[first]);
        }
        uint8_t* const planes[2] = {out + w * h, out + w * h + cw * ch};
        for (int p = 0; p < 2; ++p) {
            for (size_t j = 0; j < ch;) {
                const uint32_t s0 = y_from_[2 * j], s1 = y_from_[2 * j + 1];
                const uint8_t* r0 = Row(1 + p, s0);
                const uint8_t* r1 = Row(1 + p, s1);
                for (size_t k = 0; k < chroma_even_.chunks.size(); ++k) {
                    const Plan::Chunk& e = chroma_even_.chunks[k];
                    const Plan::Chunk& o = chroma_odd_.chunks[k];
                    const __m128i e0 = Take(r0, e.base, e.shuffle, e.control, e.from);
                    const __m128i o0 = Take(r0, o.base, o.shuffle, o.control, o.from);
                    __m128i v;
                    if (s0 == s1) {
                        // (2a + 2b + 2) >> 2 is the rounded-up mean of two.
                        v = _mm_avg_epu8(e0, o0);
                    } else {
                        const __m128i e1 = Take(r1, e.base, e.shuffle, e.control, e.from);
                        const __m128i o1 = Take(r1, o.base, o.shuffle, o.control, o.from);
                        v = Mean4(e0, o0, e1, o1);
                    }
                    _mm_storeu_si128(reinterpret_cast<__m128i*>(row_out + e.out), v);
                }
                for (size_t i = 0; i < chroma_even_.from.size(); ++i) {
                    const uint32_t a = chroma_even_.from[i], b = chroma_odd_.from[i];
                    row_out[i] = static_cast<uint8_t>((r0[a] + r0[b] + r1[a] + r1[b] + 2) >> 2);
                }
                do put(planes[p] + j * cw, row_out, cw);
                while (++j < ch && y_from_[2 * j] == s0 && y_from_[2 * j + 1] == s1);
            }
        }
    }
    ();
#else
    (void)out;
#endif
}

}  // namespace zb
