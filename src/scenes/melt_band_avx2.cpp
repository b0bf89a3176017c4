// The AVX2 form of the melt's band: the anti-diagonal walk of the baseline form (greetings.cpp)
// with a band's 16 rows as the 16 lanes of one 256-bit vector, rows 0..7 in the low half and
// 8..15 in the high half. Lane k of step t melts column t - k of row k, one column later in the
// high half (t - k - 1): lane 8's upper neighbour then comes from two steps back, so the one
// shift across the halves stays out of the chain from one step to the next, which is left with
// an in-half shift, two adds and the wrap. Only this file is compiled for AVX2, after the
// headers it shares.
#include <algorithm>
#include <cstdint>

#include "platform/avx2_forms.h"
#include "scenes/melt_band.h"

#if defined(ZB_AVX2_FORMS)
#pragma GCC push_options
#pragma GCC target("avx2")
#include <immintrin.h>

#define ZB_MELT_INLINE __attribute__((always_inline)) inline
#define ZB_UNROLL_16 _Pragma("GCC unroll 16")

namespace zb {

namespace {

// A band's pixels travel between the rows and the steps' 16-bit lanes through eight 256-bit
// vectors whose low halves hold rows 0..7 and high halves rows 8..15. Inside a half, a pixel is
// named by seven bits, three for the vector and four for the byte; unpacking bytes of vectors j
// and j + m (m one of the vector bits) moves the top byte bit into that vector bit and the
// vector bit into the bottom of the byte index.
template <int M>
ZB_MELT_INLINE void UnpackRound(__m256i v[8]) {
    ZB_UNROLL_16
    for (int j = 0; j < 8; ++j) {
        if (j & M) continue;
        const __m256i lo = _mm256_unpacklo_epi8(v[j], v[j + M]);
        v[j + M] = _mm256_unpackhi_epi8(v[j], v[j + M]);
        v[j] = lo;
    }
}

// Lane k's column at step t, less t.
constexpr int Skew(int k) {
    return k < 8 ? -k : -k - 1;
}

// The band's skewed pixels for steps base..base+15: lane k of s[i] is column base + i +
// Skew(k) of row k.
ZB_MELT_INLINE void LoadSkewed(const MeltBand& b, int base, __m256i s[16]) {
    // v[k]: 16 columns of row k (byte = column c), row k + 8 in the high half.
    __m256i v[8];
    ZB_UNROLL_16
    for (int k = 0; k < 8; ++k) {
        v[k] =
            _mm256_loadu2_m128i(reinterpret_cast<const __m128i*>(b.row[k + 8] + base + Skew(k + 8)),
                                reinterpret_cast<const __m128i*>(b.row[k] + base + Skew(k)));
    }
    // Row bits r2 r1 r0 into the byte index and column bits c3 c2 c1 out: v[c >> 1] ends up
    // holding column c & ~1 in bytes 0..7 and column c | 1 in bytes 8..15, by row.
    UnpackRound<4>(v);
    UnpackRound<2>(v);
    UnpackRound<1>(v);
    const __m256i zero = _mm256_setzero_si256();
    ZB_UNROLL_16
    for (int j = 0; j < 8; ++j) {
        s[2 * j] = _mm256_unpacklo_epi8(v[j], zero);
        s[2 * j + 1] = _mm256_unpackhi_epi8(v[j], zero);
    }
}

// Row k's vector after the store's rounds (see StoreSkewed).
constexpr int RowVector(int k) {
    return (k & 1) << 2 | (k >> 2) << 1 | (k >> 1 & 1);
}

// Writes the results of steps base..base+15 (lane k of out[i]: column base + i + Skew(k))
// to the rows `dst`. `Whole`: every lane of every step lies inside the rectangle; otherwise only
// the bytes of columns c with inside[c] set are replaced.
template <bool Whole>
ZB_MELT_INLINE void StoreSkewed(uint8_t* const dst[16], const uint8_t* inside, int base,
                                const __m256i out[16]) {
    // The load's layout (steps 2j and 2j + 1 in v[j]), then column bits c3 c2 c1 c0 into the
    // byte index and row bits out: row k in v[RowVector(k)].
    __m256i v[8];
    ZB_UNROLL_16
    for (int j = 0; j < 8; ++j) v[j] = _mm256_packus_epi16(out[2 * j], out[2 * j + 1]);
    UnpackRound<4>(v);
    UnpackRound<2>(v);
    UnpackRound<1>(v);
    UnpackRound<4>(v);
    if constexpr (Whole) {
        ZB_UNROLL_16
        for (int k = 0; k < 8; ++k) {
            _mm256_storeu2_m128i(reinterpret_cast<__m128i*>(dst[k + 8] + base + Skew(k + 8)),
                                 reinterpret_cast<__m128i*>(dst[k] + base + Skew(k)),
                                 v[RowVector(k)]);
        }
        return;
    }
    alignas(32) uint8_t rows[16][16];
    for (int k = 0; k < 8; ++k) {
        _mm256_storeu2_m128i(reinterpret_cast<__m128i*>(rows[k + 8]),
                             reinterpret_cast<__m128i*>(rows[k]), v[RowVector(k)]);
    }
    ZB_UNROLL_16
    for (int k = 0; k < 16; ++k) {
        const int first = base + Skew(k);
        uint8_t* at = dst[k] + first;
        const __m128i mask = _mm_loadu_si128(reinterpret_cast<const __m128i*>(inside + first));
        const __m128i old = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
        const __m128i melted = _mm_load_si128(reinterpret_cast<const __m128i*>(rows[k]));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(at), _mm_blendv_epi8(old, melted, mask));
    }
}

// Steps base..base+15 of a band: `cur` holds the band's pixels at those steps, `next` at the 16
// after, `prev` and `prev2` the results of the step before and of the one before that; `above`
// and `below` the rows around the band by step (index 0: step base). `Whole`: no lane of any
// step lies left of the rectangle; otherwise such a lane keeps its pixel, which is what its
// neighbours must read there. Lanes right of the rectangle or past its last row melt freely:
// only such lanes read their results, which are never stored to the frame.
template <bool Whole>
ZB_MELT_INLINE void MeltSteps(const MeltBand& b, int base, const __m256i* cur, const __m256i* next,
                              const uint32_t* above, const uint32_t* below, __m256i& prev,
                              __m256i& prev2, __m256i* out) {
    const __m256i four = _mm256_set1_epi16(4);
    const __m256i top = _mm256_set1_epi16(1019);
    ZB_UNROLL_16
    for (int i = 0; i < 16; ++i) {
        const int t = base + i;
        // Right neighbours: the same lanes one step on. Lower: the next lane one step on, but
        // two steps on for lane 7 (lane 8 lags a column) and the row below the band (column
        // t - 16) for lane 15.
        const __m256i right = i < 15 ? cur[i + 1] : next[0];
        const __m256i after = i < 14 ? cur[i + 2] : next[i - 14];
        const __m256i down =
            _mm256_alignr_epi8(_mm256_permute2x128_si256(
                                   after, _mm256_castsi128_si256(_mm_loadu_si32(below + i)), 0x21),
                               right, 2);
        // Plus 4: (sum + 4) >> 2 is the average plus one. Lane 0's upper neighbour is the row
        // above the band; lane k's is lane k - 1 of the step before, lane 8's of the step
        // before that.
        const __m256i fixed = _mm256_add_epi16(
            _mm256_add_epi16(right, down),
            _mm256_add_epi16(four, _mm256_castsi128_si256(_mm_loadu_si32(above + i))));
        const __m256i up =
            _mm256_alignr_epi8(prev, _mm256_permute2x128_si256(prev2, prev2, 0x08), 14);
        const __m256i sum = _mm256_add_epi16(_mm256_add_epi16(prev, fixed), up);
        // An average plus one of 255 or 256 wraps to 0.
        __m256i melted =
            _mm256_andnot_si256(_mm256_cmpgt_epi16(sum, top), _mm256_srli_epi16(sum, 2));
        if constexpr (!Whole) {
            const __m256i lag =
                _mm256_setr_epi16(0, 1, 2, 3, 4, 5, 6, 7, 9, 10, 11, 12, 13, 14, 15, 16);
            const __m256i col = _mm256_sub_epi16(_mm256_set1_epi16(static_cast<int16_t>(t)), lag);
            const __m256i in =
                _mm256_cmpgt_epi16(col, _mm256_set1_epi16(static_cast<int16_t>(b.col_first - 1)));
            melted = _mm256_blendv_epi8(cur[i], melted, in);
        }
        prev2 = prev;
        out[i] = prev = melted;
    }
}

// Bytes from..from + count - 1 of `row` (count a multiple of 8), widened to 32 bits.
void Widen(const uint8_t* row, int from, int count, uint32_t* out) {
    for (int j = 0; j < count; j += 8) {
        _mm256_store_si256(reinterpret_cast<__m256i*>(out + j),
                           _mm256_cvtepu8_epi32(
                               _mm_loadl_epi64(reinterpret_cast<const __m128i*>(row + from + j))));
    }
}

}  // namespace

void MeltBandAvx2(const MeltBand& b) {
    // Steps from col_first - 1 (every lane still left of the rectangle) to the last lane's
    // last column (the high half's lanes one step later).
    const int first_step = b.col_first - 1;
    const int last_step = b.col_last + b.rows;
    const int steps = (last_step - first_step + 16) / 16 * 16;
    // The rows around the band by step, widened once so that a step adds them from memory:
    // above[n] is column first_step + n, below[n] column first_step + n - 16.
    constexpr int kMaxSteps = (318 + 16 - 0 + 16) / 16 * 16;
    alignas(32) uint32_t above[kMaxSteps], below[kMaxSteps];
    Widen(b.above, first_step, steps, above);
    Widen(b.below, first_step - 16, steps, below);
    // Rows past the rectangle are stored to a row of their own (columns -16..383).
    alignas(32) uint8_t aside[400];
    uint8_t* dst[16];
    // (Two plain loops: a select over the 16 pointers is vectorised into masked loads from a
    // struct just written, which stall.)
    for (int k = 0; k < b.rows; ++k) dst[k] = const_cast<uint8_t*>(b.row[k]);
    for (int k = b.rows; k < 16; ++k) dst[k] = aside + 16;
    // 0xFF for the rectangle's columns (inside[c + 16] for column c, -16..383), 0 elsewhere:
    // the edge blocks' store masks.
    alignas(32) uint8_t inside[400] = {};
    std::fill(inside + 16 + b.col_first, inside + 16 + b.col_last + 1, uint8_t{0xFF});
    __m256i skewed[2][16], out[16];
    LoadSkewed(b, first_step, skewed[0]);
    __m256i prev = _mm256_setzero_si256(), prev2 = prev;
    int cur = 0;
    for (int base = first_step; base <= last_step; base += 16, cur ^= 1) {
        LoadSkewed(b, base + 16, skewed[cur ^ 1]);
        const uint32_t* above_now = above + (base - first_step);
        const uint32_t* below_now = below + (base - first_step);
        // Only the blocks with lanes left of the rectangle need the masked steps; those with
        // lanes on either side need the masked store.
        const bool left_edge = base - 16 < b.col_first;
        const bool right_edge = base + 15 > b.col_last;
        if (left_edge) {
            MeltSteps<false>(b, base, skewed[cur], skewed[cur ^ 1], above_now, below_now, prev,
                             prev2, out);
        } else {
            MeltSteps<true>(b, base, skewed[cur], skewed[cur ^ 1], above_now, below_now, prev,
                            prev2, out);
        }
        if (left_edge || right_edge) {
            StoreSkewed<false>(dst, inside + 16, base, out);
        } else {
            StoreSkewed<true>(dst, inside + 16, base, out);
        }
    }
}

}  // namespace zb
#pragma GCC pop_options
#endif
