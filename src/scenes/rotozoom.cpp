#include "scenes/rotozoom.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <cmath>
#include <cstring>
#include <limits>

#include "display/frame.h"
#include "display/palette.h"
#include "pictures/bmp.h"
#include "platform/avx2_forms.h"
#include "platform/fastcopy.h"
#include "platform/out_of_line.h"
#include "platform/work.h"
#include "runtime/heapmem.h"
#include "runtime/show_state.h"

namespace zb {

namespace {

constexpr int16_t kLastFrame = 1000;  // the loop ends once the counter passes this
constexpr int16_t kShearFrom = 500;   // first frame drawn with the shearing mapper
constexpr int16_t kZoomMin = -900;
constexpr int16_t kZoomMax = -80;

struct StepConstants {
    long double pi;       // the turn constant the angle is converted with
    long double quarter;  // the quarter turn between the pixel and the row direction
    bool round;           // Round (true) or Trunc (false) of the scaled sine and cosine
};

constexpr StepConstants kPlain{3.14L, 1.57L, false};
constexpr StepConstants kShear{3.14159265L, 1.570796325L, true};

// The coprocessor's store of an extended value as a 32-bit integer: a NaN or a value out of
// range gives the "integer indefinite" 80000000h.
int32_t StoreInt32(long double x) {
    if (!(x >= -2147483648.0L && x < 2147483648.0L)) return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(x);
}
int32_t Round32(long double x) {
    return StoreInt32(std::nearbyintl(x));
}
int32_t Trunc32(long double x) {
    return StoreInt32(std::truncl(x));
}

// Round(Zoom * C(x) / scale), the 32-bit product converted before the division, stored in 16 bits.
int16_t Step(const StepConstants& k, int16_t zoom, long double x, int16_t scale) {
    const int32_t c = k.round ? Round32(x) : Trunc32(x);
    const int32_t product = static_cast<int32_t>(static_cast<int64_t>(zoom) * c);
    return static_cast<int16_t>(
        Round32(static_cast<long double>(product) / static_cast<long double>(scale)));
}

}  // namespace

void RenderRotozoomReference(const RotozoomSetup& s, RotozoomVariant variant, Seg texture,
                             Seg dest) {
    if (!texture || !dest) return;
    uint16_t row_u = s.U0, row_v = s.V0;
    auto du = static_cast<uint16_t>(s.DU);
    const auto dv = static_cast<uint16_t>(s.DV);
    uint8_t* out = dest;
    for (int row = 0; row < 200; ++row) {
        uint16_t u = row_u, v = row_v;
        for (int i = 0; i < 320; ++i) {
            u = static_cast<uint16_t>(u + du);
            v = static_cast<uint16_t>(v + dv);
            *out++ = texture[(v & 0xFF00) | (u >> 8)];
        }
        row_u = static_cast<uint16_t>(row_u + s.RU);
        row_v = static_cast<uint16_t>(row_v + s.RV);
        if (variant == RotozoomVariant::Shear) du = static_cast<uint16_t>(du + 2);
    }
}

ZB_OUT_OF_LINE void RenderRotozoom(const RotozoomSetup& s, RotozoomVariant variant, Seg texture,
                                   Seg dest) {
    if (CpuHasFastPext()) {
        RenderRotozoomPext(s, variant, texture, dest);
    } else {
        RenderRotozoomBaseline(s, variant, texture, dest);
    }
}

#if !defined(ZB_AVX2_FORMS)
void RenderRotozoomPext(const RotozoomSetup& s, RotozoomVariant variant, Seg texture, Seg dest) {
    RenderRotozoomBaseline(s, variant, texture, dest);
}
#endif

void RenderRotozoomBaseline(const RotozoomSetup& s, RotozoomVariant variant, Seg texture,
                            Seg dest) {
#if defined(__SSE2__)
    if (!texture || !dest) return;
    uint16_t row_u = s.U0, row_v = s.V0;
    auto du = static_cast<uint16_t>(s.DU);
    const auto dv = static_cast<uint16_t>(s.DV);
    uint8_t* out = dest;
    for (int row = 0; row < 200; ++row) {
        // Pixel i of the row fetches with U = row U + (i + 1) DU and V = row V + (i + 1) DV,
        // modulo 65536 -- the running sums of the step-by-step walk, eight at a time.
        alignas(16) uint16_t texel[320];
        const __m128i lanes = _mm_setr_epi16(1, 2, 3, 4, 5, 6, 7, 8);
        __m128i u = _mm_add_epi16(_mm_set1_epi16(static_cast<int16_t>(row_u)),
                                  _mm_mullo_epi16(_mm_set1_epi16(static_cast<int16_t>(du)), lanes));
        __m128i v = _mm_add_epi16(_mm_set1_epi16(static_cast<int16_t>(row_v)),
                                  _mm_mullo_epi16(_mm_set1_epi16(static_cast<int16_t>(dv)), lanes));
        const __m128i step_u = _mm_set1_epi16(static_cast<int16_t>(du * 8));
        const __m128i step_v = _mm_set1_epi16(static_cast<int16_t>(dv * 8));
        const __m128i high = _mm_set1_epi16(static_cast<int16_t>(0xFF00));
        for (int i = 0; i < 320; i += 8) {
            const __m128i at = _mm_or_si128(_mm_and_si128(v, high), _mm_srli_epi16(u, 8));
            _mm_store_si128(reinterpret_cast<__m128i*>(texel + i), at);
            u = _mm_add_epi16(u, step_u);
            v = _mm_add_epi16(v, step_v);
        }
        // Eight pixels a step in one 64-bit store (little-endian: the lowest address in the low
        // byte), their indices read two at a time: loads, not stores, bound the gather.
        const auto pair = [&](int i) {
            uint32_t at;
            std::memcpy(&at, texel + i, 4);
            return uint32_t{texture[at & 0xFFFF]} | uint32_t{texture[at >> 16]} << 8;
        };
        for (int i = 0; i < 320; i += 8) {
            const uint64_t pixels =
                (pair(i) | pair(i + 2) << 16) | uint64_t{pair(i + 4) | pair(i + 6) << 16} << 32;
            std::memcpy(out + i, &pixels, 8);
        }
        out += 320;
        row_u = static_cast<uint16_t>(row_u + s.RU);
        row_v = static_cast<uint16_t>(row_v + s.RV);
        if (variant == RotozoomVariant::Shear) du = static_cast<uint16_t>(du + 2);
    }
#else
    RenderRotozoomReference(s, variant, texture, dest);
#endif
}

RotozoomSetup ComputeRotozoomSetup(RotozoomVariant variant, uint16_t centre_u, uint16_t centre_v,
                                   int16_t angle, int16_t zoom, int16_t scale_u, int16_t scale_v) {
    const StepConstants& k = variant == RotozoomVariant::Plain ? kPlain : kShear;
    // Extended precision throughout, in this order.
    const long double t = static_cast<long double>(angle) * k.pi / 180.0L;
    RotozoomSetup s;
    s.DU = Step(k, zoom, std::cos(t) * 360.0L, scale_u);
    s.DV = Step(k, zoom, std::sin(t) * 360.0L, scale_v);
    s.RU = Step(k, zoom, std::cos(t + k.quarter) * 360.0L * 1.2L, scale_u);
    s.RV = Step(k, zoom, std::sin(t + k.quarter) * 360.0L * 1.2L, scale_v);
    s.U0 = static_cast<uint16_t>(centre_u - s.DU * 100 - s.RU * 150);
    s.V0 = static_cast<uint16_t>(centre_v - s.DV * 100 - s.RV * 150);
    return s;
}

void Rotozoom(uint16_t centre_u, uint16_t centre_v, int16_t angle, int16_t zoom, Seg texture,
              int16_t scale_u, int16_t scale_v, Seg dest) {
    RenderRotozoom(ComputeRotozoomSetup(RotozoomVariant::Plain, centre_u, centre_v, angle, zoom,
                                        scale_u, scale_v),
                   RotozoomVariant::Plain, texture, dest);
    DidWork(Work::RotozoomPixel, kFrameBytes);
}

void RotozoomShear(uint16_t centre_u, uint16_t centre_v, int16_t angle, int16_t zoom, Seg texture,
                   int16_t scale_u, int16_t scale_v, Seg dest) {
    RenderRotozoom(ComputeRotozoomSetup(RotozoomVariant::Shear, centre_u, centre_v, angle, zoom,
                                        scale_u, scale_v),
                   RotozoomVariant::Shear, texture, dest);
    DidWork(Work::RotozoomPixel, kFrameBytes);
}

void AdvanceRotozoomMotion(RotozoomMotion& m) {
    m.Angle = static_cast<int16_t>(m.Angle + 3);
    m.Zoom = static_cast<int16_t>(m.ZoomFalling ? m.Zoom - 5 : m.Zoom + 5);
    if (m.Zoom < kZoomMin) {
        m.ZoomFalling = false;
        m.Zoom = kZoomMin;
    }
    if (m.Zoom > kZoomMax) {
        m.ZoomFalling = true;
        m.Zoom = kZoomMax - 1;
    }
}

void RotozoomScene() {
    if (!gShow.BackBuffer) {
        FlushKeyboard();
        return;
    }
    int16_t frame = 0;
    RotozoomMotion motion;
    // Cleared first, so a missing or short picture leaves texels of colour 0.
    Seg texture = GetMem(kRotozoomTextureBytes);
    FillBytes(texture, 0, kRotozoomTextureBytes);
    ReadBmpPixels(256, 256, "stuff\\swap.bmp", texture);
    SetPalette(gShow.PresentsPalette);

    do {
        AdvanceRotozoomMotion(motion);
        if (frame < kShearFrom) {
            Rotozoom(0, 0, motion.Angle, motion.Zoom, texture, 256, 256, gShow.BackBuffer);
        } else {
            RotozoomShear(0, 0, motion.Angle, motion.Zoom, texture, 256, 256, gShow.BackBuffer);
        }
        ++frame;
        WaitRetrace();
        CopyBuffer(FarPtr{gShow.BackBuffer}, Screen(), kFrameBytes);
    } while (!KeyAvailable() && frame <= kLastFrame);

    FlushKeyboard();
    FreeMem(texture, kRotozoomTextureBytes);
}

}  // namespace zb
