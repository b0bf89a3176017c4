#include "scenes/firedots.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "display/frame.h"
#include "display/palette.h"
#include "display/text.h"
#include "runtime/show_state.h"
#include "runtime/state_reset.h"

namespace zb {

namespace {
constexpr std::array<uint8_t, 100> MakeDot() {
    std::array<uint8_t, 100> d{};
    for (int y = 0; y < 10; ++y) {
        const int from = (y == 0 || y == 9) ? 3 : (y <= 2 || y >= 7) ? 1 : 0;
        for (int x = from; x <= 9 - from; ++x) d[y * 10 + x] = 254;
    }
    return d;
}

void SetUpPalette() {
    for (int i = 0; i < 64; ++i) SetColor(static_cast<uint8_t>(i), 0, 0, 0);
    for (int i = 0; i < 64; ++i) SetColor(static_cast<uint8_t>(64 + i), 0, i / 2, 0);
    for (int i = 0; i < 64; ++i) {
        SetColor(static_cast<uint8_t>(128 + i), static_cast<uint8_t>(i / 2),
                 static_cast<uint8_t>(31 - i / 2), static_cast<uint8_t>(i));
    }
    for (int i = 0; i < 64; ++i) {
        SetColor(static_cast<uint8_t>(192 + i), static_cast<uint8_t>(32 + i / 2), 0, 63);
    }
}

void MovePath() {
    FireState& f = gFire;
    if (f.P > 150) {
        f.PUp = false;
        f.P = 149;
    }
    if (f.P < 60) {
        f.PUp = true;
        f.P = 61;
    }
    f.P += f.PUp ? 4 : -4;
}

void StepPulse() {
    FireState& f = gFire;
    if (f.Pulse > 62) {
        f.PulseUp = false;
        f.Pulse = 61;
    }
    if (f.Pulse == 20) {
        f.PulseUp = true;
        f.Pulse = 21;
    }
    f.Pulse = static_cast<uint16_t>(f.PulseUp ? f.Pulse + 1 : f.Pulse - 1);
}
}  // namespace

const std::array<uint8_t, 100> DotSprite = MakeDot();

FireState gFire;

void ResetFireState() {
    gFire = FireState{};
}

namespace {
const StateReset kReset(ResetFireState);
}  // namespace

void FireFilter() {
    uint8_t* b = gShow.BackBuffer;
    if (!b) return;
    // Every sample lies at a higher offset than the pixel written, so an ascending in-place
    // pass reads only values from before it -- also 16 pixels at a time, since the nearest
    // sample of another pixel lies 318 bytes ahead. Row 198's sample two rows down is the zero
    // row behind the 200 rows of the frame.
    for (uint32_t y = 0; y <= 198; ++y) {
        const bool last = y == 198;
        uint8_t* row = b + y * 320;
        uint32_t x = 20;
#if defined(__SSE2__)
        const __m128i zero = _mm_setzero_si128(), one = _mm_set1_epi16(1);
        const auto load = [](const uint8_t* q) {
            return _mm_loadu_si128(reinterpret_cast<const __m128i*>(q));
        };
        for (; x + 16 <= 319; x += 16) {
            uint8_t* p = row + x;
            const __m128i a = load(p), c = load(p + 318), d = load(p + 321);
            const __m128i e = last ? zero : load(p + 640);
            __m128i lo = _mm_add_epi16(
                _mm_add_epi16(_mm_unpacklo_epi8(a, zero), _mm_unpacklo_epi8(c, zero)),
                _mm_add_epi16(_mm_unpacklo_epi8(d, zero), _mm_unpacklo_epi8(e, zero)));
            __m128i hi = _mm_add_epi16(
                _mm_add_epi16(_mm_unpackhi_epi8(a, zero), _mm_unpackhi_epi8(c, zero)),
                _mm_add_epi16(_mm_unpackhi_epi8(d, zero), _mm_unpackhi_epi8(e, zero)));
            // (sum div 4), less one unless it is 0.
            lo = _mm_subs_epu16(_mm_srli_epi16(lo, 2), one);
            hi = _mm_subs_epu16(_mm_srli_epi16(hi, 2), one);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(p), _mm_packus_epi16(lo, hi));
        }
#endif
        for (; x <= 318; ++x) {
            uint8_t* p = row + x;
            const uint32_t below2 = last ? 0 : p[640];
            uint32_t a = (p[0] + p[318] + below2 + p[321]) / 4;
            if (a != 0) --a;
            p[0] = static_cast<uint8_t>(a);
        }
    }
}

void FireDotsScene() {
    FireState& f = gFire;
    f = FireState{};
    if (!gShow.BackBuffer) return;
    const FarPtr back{gShow.BackBuffer, 0};
    ClearBuffer(back, kFrameBytes);
    ClearBuffer(Screen(), kFrameBytes);
    gDisplay.DrawTarget = back;

    SpriteRecord& dot = gText.SpriteTable[1];
    dot.X = 0;
    dot.Y = 0;
    dot.Width = 10;
    dot.Height = 10;
    dot.Pixels = DotSprite.data();
    dot.Transparent = -1;
    dot.OrMode = 0;
    for (int n = 2; n <= 6; ++n) gText.SpriteTable[n] = dot;

    SetUpPalette();
    f.P = 60;
    f.Pulse = 20;

    for (;;) {
        ++f.Frame;
        MovePath();
        FireFilter();
        const auto p = static_cast<int16_t>(f.P);
        PlaceSprite(1, p, p);
        PlaceSprite(2, static_cast<int16_t>(320 - p), p);
        PlaceSprite(3, static_cast<int16_t>(p + 50), static_cast<int16_t>(p - 50));
        PlaceSprite(4, p, static_cast<int16_t>(200 - p));
        // Dot 5 follows dot 3 and is drawn right over it.
        PlaceSprite(5, static_cast<int16_t>(p + 50), static_cast<int16_t>(p - 50));
        PlaceSprite(6, static_cast<int16_t>(p + 80), p);
        if (f.Frame < 2200) {
            DrawSprite(1);
            DrawSprite(2);
        }
        StepPulse();
        SetColor(255, static_cast<uint8_t>(f.Pulse), static_cast<uint8_t>(f.Pulse), 0);
        if (f.Frame < 600) DrawText("Fire Dots", 125, 100, 255);
        if (f.Frame > 700 && f.Frame < 1300) {
            DrawText("More Dots", 125, 100, 255);
            DrawSprite(3);
            DrawSprite(4);
        }
        if (f.Frame > 1400 && f.Frame < 2000) {
            DrawText("And a bit more...", 90, 100, 255);
            for (uint8_t n = 3; n <= 6; ++n) DrawSprite(n);
        }
        WaitRetrace();
        CopyBuffer(back, Screen(), kFrameBytes);
        if (KeyAvailable() || f.Frame > 2300) break;
    }

    ClearBuffer(Screen(), kFrameBytes);
    SetPalette(gShow.PresentsPalette);
    FlushKeyboard();
}

}  // namespace zb
