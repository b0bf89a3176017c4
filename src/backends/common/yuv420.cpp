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

size_t ScaledFrame::Size() const {
    size_t n = 0;
    for (const Piece& p : pieces) n += p.size;
    return n;
}

void ScaledFrame::CopyTo(uint8_t* out) const {
    for (const Piece& p : pieces) {
        CopyBytes(out, bytes.data() + p.at, p.size);
        out += p.size;
    }
}

uint8_t* ScaledFrame::Whole(size_t n) {
    bytes.resize(n);
    pieces.assign(1, Piece{0, static_cast<uint32_t>(n)});
    return bytes.data();
}

Yuv420Scaler::Yuv420Scaler(const std::vector<uint32_t>& x_from, const std::vector<uint32_t>& y_from,
                           int src_w, int src_h)
    : src_w_(src_w),
      src_h_(src_h),
      stride_((kLead + size_t(src_w) + 16 + 15) / 16 * 16),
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
    MakeLayout();
}

// The distinct rows lie in the order they first appear: luma, then Cb, then Cr; a piece that
// continues the one before in `bytes` is joined to it.
void Yuv420Scaler::MakeLayout() {
    const size_t h = y_from_.size(), w = luma_.width, cw = w / 2;
    for (uint32_t y = 0; y < h;) {
        const uint32_t first = y;
        while (++y < h && y_from_[y] == y_from_[first]) {
        }
        luma_runs_.push_back({first, y - first});
    }
    for (uint32_t j = 0; j < h / 2;) {
        const uint32_t first = j;
        const auto same = [&](uint32_t k) {
            return y_from_[2 * k] == y_from_[2 * first] &&
                   y_from_[2 * k + 1] == y_from_[2 * first + 1];
        };
        while (++j < h / 2 && same(j)) {
        }
        chroma_runs_.push_back({first, j - first});
    }
    const auto add = [&](const std::vector<Run>& runs, size_t row_bytes) {
        for (const Run& r : runs) {
            const auto at = static_cast<uint32_t>(rows_bytes_);
            const auto size = static_cast<uint32_t>(row_bytes);
            for (uint32_t k = 0; k < r.count; ++k) {
                if (!layout_.empty() && layout_.back().at + layout_.back().size == at) {
                    layout_.back().size += size;
                } else {
                    layout_.push_back({at, size});
                }
            }
            rows_bytes_ += row_bytes;
        }
    };
    add(luma_runs_, w);
    add(chroma_runs_, cw);
    add(chroma_runs_, cw);
}

Yuv420Scaler::Plan Yuv420Scaler::MakePlan(const std::vector<uint32_t>& from, uint32_t black) {
    Plan p;
    p.width = from.size();
    std::vector<uint32_t> at(from.size());
    // Indices count from the black lead before column 0; an output left of every source
    // column takes the lead's last byte, any other outside one the byte after the row, so that
    // a chunk at the edge of a black bar is still one shuffle.
    const auto inside = [&](size_t i) { return from[i] < black; };
    size_t first = 0;
    while (first < from.size() && !inside(first)) ++first;
    for (size_t i = 0; i < from.size(); ++i) {
        at[i] = inside(i)   ? uint32_t(kLead) + from[i]
                : i < first ? uint32_t(kLead) - 1
                            : uint32_t(kLead) + black;
    }
    if (at.size() < 16) {
        p.narrow = at;
        return p;
    }
    for (size_t out = 0;; out += 16) {
        const size_t start = std::min(out, at.size() - 16);
        const auto [lo, hi] = std::minmax_element(at.begin() + start, at.begin() + start + 16);
        const bool shuffle = *hi - *lo <= 15;
        std::array<uint8_t, 16> control{};
        std::array<uint32_t, 16> sources{};
        for (int i = 0; i < 16; ++i) {
            sources[i] = at[start + i];
            control[i] = static_cast<uint8_t>(shuffle ? at[start + i] - *lo : 0);
        }
        p.out.push_back(static_cast<uint32_t>(start));
        p.base.push_back(*lo);
        p.shuffle.push_back(shuffle);
        p.control.push_back(control);
        p.from.push_back(sources);
        p.all_shuffle = p.all_shuffle && shuffle;
        if (start + 16 == at.size()) break;
    }
    return p;
}

const uint8_t* Yuv420Scaler::Row(int plane, uint32_t sy) const {
    const size_t row = sy == kOutside ? size_t(src_h_) : size_t(sy);
    return planes_.data() + (size_t(plane) * (size_t(src_h_) + 1) + row) * stride_ + kLead;
}

uint8_t* Yuv420Scaler::Row(int plane, uint32_t sy) {
    return const_cast<uint8_t*>(static_cast<const Yuv420Scaler*>(this)->Row(plane, sy));
}

// The lead before every row, the padding after it and the whole kOutside row hold black;
// loading a source never writes there.
void Yuv420Scaler::FillBlack() {
    const size_t plane_bytes = (size_t(src_h_) + 1) * stride_;
    for (int plane = 0; plane < 3; ++plane) {
        std::memset(planes_.data() + plane * plane_bytes, plane == 0 ? kBlackY : kBlackC,
                    plane_bytes);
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
    uint32_t lut[256];  // Y' | Cb << 8 | Cr << 16
    for (int k = 0; k < 256; ++k) {
        const Yuv c = RgbToYuv709(rgb[3 * k], rgb[3 * k + 1], rgb[3 * k + 2]);
        lut[k] = uint32_t(c.y) | uint32_t(c.u) << 8 | uint32_t(c.v) << 16;
    }
    const auto w = size_t(src_w_);
    row_words_.resize(w);
    uint32_t* const words = row_words_.data();  // locals: the stores could alias the members
    for (int y = 0; y < src_h_; ++y) {
        const uint8_t* src = pixels + size_t(y) * w;
        for (size_t x = 0; x < w; ++x) words[x] = lut[src[x]];
        SplitWords(words, Row(0, uint32_t(y)), Row(1, uint32_t(y)), Row(2, uint32_t(y)));
    }
}

void Yuv420Scaler::LoadRgb(const uint8_t* rgb) {
    // Text screens hold a few colours: conversions are kept in a small table by colour.
    constexpr uint32_t kNone = 0xFFFFFFFFu;
    uint32_t keys[64], known[64];  // known: Y' | Cb << 8 | Cr << 16
    std::fill(std::begin(keys), std::end(keys), kNone);
    const auto w = size_t(src_w_);
    row_words_.resize(w);
    uint32_t* const words = row_words_.data();  // locals: the stores could alias the members
    const auto convert = [&](uint32_t key, size_t x) {
        const uint32_t slot = (key * 0x9E3779B1u) >> 26;
        if (keys[slot] != key) {
            const Yuv c = RgbToYuv709(uint8_t(key), uint8_t(key >> 8), uint8_t(key >> 16));
            keys[slot] = key,
            known[slot] = uint32_t(c.y) | uint32_t(c.u) << 8 | uint32_t(c.v) << 16;
        }
        words[x] = known[slot];
    };
    for (int y = 0; y < src_h_; ++y) {
        const uint8_t* src = rgb + size_t(y) * w * 3;
        // A pixel is read as four bytes, the next pixel's first one masked off; the row's last
        // pixel, which may end the picture, a byte at a time.
        for (size_t x = 0; x + 1 < w; ++x) {
            uint32_t key;
            std::memcpy(&key, src + 3 * x, 4);
            convert(key & 0xFFFFFFu, x);
        }
        const uint8_t* p = src + 3 * (w - 1);
        convert(uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16, w - 1);
        SplitWords(words, Row(0, uint32_t(y)), Row(1, uint32_t(y)), Row(2, uint32_t(y)));
    }
}

#if defined(ZB_YUV420_SHUFFLES)
namespace {

// Chunk k of `p` taken from `row`.
__attribute__((target("ssse3"))) inline __m128i Take(const Yuv420Scaler::Plan& p, size_t k,
                                                     const uint8_t* row) {
    if (p.shuffle[k]) {
        const __m128i src = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + p.base[k]));
        return _mm_shuffle_epi8(
            src, _mm_loadu_si128(reinterpret_cast<const __m128i*>(p.control[k].data())));
    }
    alignas(16) uint8_t t[16];
    for (int i = 0; i < 16; ++i) t[i] = row[p.from[k][i]];
    return _mm_load_si128(reinterpret_cast<const __m128i*>(t));
}

// The same where every chunk is a shuffle: the plan's arrays are walked without a test.
__attribute__((target("ssse3"))) inline __m128i Shuffle(const uint32_t* base,
                                                        const std::array<uint8_t, 16>* control,
                                                        size_t k, const uint8_t* row) {
    const __m128i src = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + base[k]));
    return _mm_shuffle_epi8(src,
                            _mm_loadu_si128(reinterpret_cast<const __m128i*>(control[k].data())));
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

// Words of Y' | Cb << 8 | Cr << 16 into three rows of bytes, 16 at a time: each group of four
// words shuffled to [Y'0-3, Cb0-3, Cr0-3, 0], then the four groups transposed.
void Yuv420Scaler::SplitWords(const uint32_t* words, uint8_t* py, uint8_t* pu, uint8_t* pv) const {
    size_t x = 0;
    const auto n = size_t(src_w_);
#if defined(ZB_YUV420_SHUFFLES)
    if (Available()) {
        x = [&]() __attribute__((target("ssse3"))) {
            const __m128i split =
                _mm_setr_epi8(0, 4, 8, 12, 1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15);
            size_t i = 0;
            for (; i + 16 <= n; i += 16) {
                __m128i v[4];
                for (int g = 0; g < 4; ++g) {
                    v[g] = _mm_shuffle_epi8(
                        _mm_loadu_si128(reinterpret_cast<const __m128i*>(words + i + 4 * g)),
                        split);
                }
                const __m128i t0 = _mm_unpacklo_epi32(v[0], v[1]),
                              t1 = _mm_unpacklo_epi32(v[2], v[3]);
                const __m128i t2 = _mm_unpackhi_epi32(v[0], v[1]),
                              t3 = _mm_unpackhi_epi32(v[2], v[3]);
                _mm_storeu_si128(reinterpret_cast<__m128i*>(py + i), _mm_unpacklo_epi64(t0, t1));
                _mm_storeu_si128(reinterpret_cast<__m128i*>(pu + i), _mm_unpackhi_epi64(t0, t1));
                _mm_storeu_si128(reinterpret_cast<__m128i*>(pv + i), _mm_unpacklo_epi64(t2, t3));
            }
            return i;
        }
        ();
    }
#endif
    for (; x < n; ++x) {
        py[x] = uint8_t(words[x]), pu[x] = uint8_t(words[x] >> 8), pv[x] = uint8_t(words[x] >> 16);
    }
}

void Yuv420Scaler::Convert(ScaledFrame& out) const {
    out.bytes.resize(rows_bytes_);
    out.pieces = layout_;
#if defined(ZB_YUV420_SHUFFLES)
    // Not `mutable`: GCC takes the attribute only after it, clang only before it.
    [ this, &out ]() __attribute__((target("ssse3"))) {
        uint8_t* dst = out.bytes.data();
        // The plans' arrays in locals: the stores through `dst` could alias the members.
        struct Arrays {
            const uint32_t *out, *base;
            const std::array<uint8_t, 16>* control;
        };
        const auto arrays = [](const Plan& p) {
            return Arrays{p.out.data(), p.base.data(), p.control.data()};
        };
        const size_t w = luma_.width, cw = w / 2, n = luma_.Chunks(), cn = chroma_even_.Chunks();
        const Arrays y = arrays(luma_), e = arrays(chroma_even_), o = arrays(chroma_odd_);
        for (const Run& r : luma_runs_) {
            const uint8_t* row = Row(0, y_from_[r.first]) - kLead;  // the plans count from the lead
            if (luma_.all_shuffle) {
                for (size_t k = 0; k < n; ++k) {
                    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + y.out[k]),
                                     Shuffle(y.base, y.control, k, row));
                }
            } else {
                for (size_t k = 0; k < n; ++k) {
                    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + y.out[k]),
                                     Take(luma_, k, row));
                }
            }
            for (size_t x = 0; x < luma_.narrow.size(); ++x) dst[x] = row[luma_.narrow[x]];
            dst += w;
        }
        const Plan &even = chroma_even_, &odd = chroma_odd_;
        const bool shuffles = even.all_shuffle && odd.all_shuffle;
        for (int p = 0; p < 2; ++p) {
            for (const Run& r : chroma_runs_) {
                const uint32_t s0 = y_from_[2 * r.first], s1 = y_from_[2 * r.first + 1];
                const uint8_t* r0 = Row(1 + p, s0) - kLead;
                const uint8_t* r1 = Row(1 + p, s1) - kLead;
                if (s0 == s1 && shuffles) {
                    // (2a + 2b + 2) >> 2 is the rounded-up mean of two.
                    for (size_t k = 0; k < cn; ++k) {
                        const __m128i a = Shuffle(e.base, e.control, k, r0);
                        const __m128i b = Shuffle(o.base, o.control, k, r0);
                        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + e.out[k]),
                                         _mm_avg_epu8(a, b));
                    }
                } else if (shuffles) {
                    for (size_t k = 0; k < cn; ++k) {
                        const __m128i v = Mean4(
                            Shuffle(e.base, e.control, k, r0), Shuffle(o.base, o.control, k, r0),
                            Shuffle(e.base, e.control, k, r1), Shuffle(o.base, o.control, k, r1));
                        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + e.out[k]), v);
                    }
                } else {
                    for (size_t k = 0; k < cn; ++k) {
                        const __m128i e0 = Take(even, k, r0), o0 = Take(odd, k, r0);
                        const __m128i v = s0 == s1
                                              ? _mm_avg_epu8(e0, o0)
                                              : Mean4(e0, o0, Take(even, k, r1), Take(odd, k, r1));
                        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + e.out[k]), v);
                    }
                }
                for (size_t i = 0; i < even.narrow.size(); ++i) {
                    const uint32_t a = even.narrow[i], b = odd.narrow[i];
                    dst[i] = static_cast<uint8_t>((r0[a] + r0[b] + r1[a] + r1[b] + 2) >> 2);
                }
                dst += cw;
            }
        }
    }
    ();
#endif
}

}  // namespace zb
