#include "scenes/wobble.h"

#include <array>
#include <cmath>
#include <cstdint>

// The shuffle form: on x86 compiled for SSSE3 and called where the processor has it; in a build
// for SSSE3 (the page's, whose compiler turns it into WebAssembly SIMD) always.
#if defined(__x86_64__) || defined(__i386__)
#define ZB_WOBBLE_SHUFFLE __attribute__((target("ssse3")))
#elif defined(__SSSE3__)
#define ZB_WOBBLE_SHUFFLE
#endif
#if defined(ZB_WOBBLE_SHUFFLE)
#include <tmmintrin.h>
#endif

#include "display/frame.h"
#include "display/palette.h"
#include "pictures/pcx.h"
#include "platform/out_of_line.h"
#include "platform/work.h"
#include "runtime/show_state.h"
#include "runtime/state_reset.h"

namespace zb {

WobbleState gWobble;

namespace {

const StateReset kReset([] { ResetWobbleState(); });

constexpr long double kPi = 3.14159265358979323846264338327950288L;
constexpr int8_t kUnknown = 127;
constexpr int16_t kLastFrame = 300;  // the ripple ends once the counter passes this

// The displacement for one value of P, in extended precision in the order written;
// nearbyintl rounds halves to even.
int16_t Displacement(int16_t p) {
    const long double a = (((static_cast<long double>(p) * kPi) * 2.0L) / 320.0L) * 8.0L;
    return static_cast<int16_t>(std::nearbyintl(3.0L * std::cos(a)));
}

void BuildWobbleTable() {
    // Each frame shares 319 of its 320 values of P with the frame before, so every value is
    // computed once and remembered (the result depends on P alone).
    static std::array<int8_t, 65536> known = [] {
        std::array<int8_t, 65536> a;
        a.fill(kUnknown);
        return a;
    }();
    for (int i = 0; i < 320; ++i) {
        const auto p = static_cast<int16_t>(gWobble.WobblePhase + i);
        int8_t& d = known[static_cast<uint16_t>(p)];
        if (d == kUnknown) d = static_cast<int8_t>(Displacement(p));
        gWobble.WobbleTable[i] = d;
    }
}

}  // namespace

void ResetWobbleState() {
    gWobble = WobbleState{};
}

void WobbleRemapReference(Seg source, Seg dest) {
    for (int y = 3; y <= 196; ++y) {
        const uint8_t* from = source + (y + gWobble.WobbleTable[y]) * 320;
        uint8_t* to = dest + y * 320;
        for (int x = 3; x <= 316; ++x) to[x] = from[x + gWobble.WobbleTable[x]];
    }
}

namespace {

#if defined(ZB_WOBBLE_SHUFFLE)
// Every row shares one column pattern, so each 16 destination columns x0..x0+15 take their
// bytes from two 16-byte loads of the source row, at x0 - 3 and x0 + 3, through two byte
// shuffles whose controls are built once per frame. The last chunk overlaps the one before.
constexpr int kChunks = 20;
constexpr int ChunkStart(int c) {
    return c < kChunks - 1 ? 3 + 16 * c : 316 - 15;
}

ZB_WOBBLE_SHUFFLE void WobbleRemapShuffle(Seg source, Seg dest) {
    __m128i low[kChunks], high[kChunks];
    for (int c = 0; c < kChunks; ++c) {
        alignas(16) uint8_t lo[16], hi[16];
        for (int i = 0; i < 16; ++i) {
            // Byte i comes from x0 + i + d: byte i + d + 3 of the low load, else byte
            // i + d - 3 of the high one (a control byte with its top bit set gives 0).
            const int at = i + gWobble.WobbleTable[ChunkStart(c) + i] + 3;
            lo[i] = at <= 15 ? static_cast<uint8_t>(at) : uint8_t{0x80};
            hi[i] = at <= 15 ? uint8_t{0x80} : static_cast<uint8_t>(at - 6);
        }
        low[c] = _mm_load_si128(reinterpret_cast<const __m128i*>(lo));
        high[c] = _mm_load_si128(reinterpret_cast<const __m128i*>(hi));
    }
    for (int y = 3; y <= 196; ++y) {
        const uint8_t* from = source + (y + gWobble.WobbleTable[y]) * 320;
        uint8_t* to = dest + y * 320;
        for (int c = 0; c < kChunks; ++c) {
            const int x0 = ChunkStart(c);
            const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + x0 - 3));
            const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + x0 + 3));
            _mm_storeu_si128(
                reinterpret_cast<__m128i*>(to + x0),
                _mm_or_si128(_mm_shuffle_epi8(a, low[c]), _mm_shuffle_epi8(b, high[c])));
        }
    }
}
#endif

}  // namespace

ZB_OUT_OF_LINE void WobbleRemap(Seg source, Seg dest) {
    BuildWobbleTable();
    if (source && dest) {
        BeforeWrite(dest);
#if defined(ZB_WOBBLE_SHUFFLE)
        // The shuffles read a chunk's source before writing it: only for separate blocks.
#if defined(__x86_64__) || defined(__i386__)
        static const bool ssse3 = __builtin_cpu_supports("ssse3");
#else
        constexpr bool ssse3 = true;
#endif
        const auto s = reinterpret_cast<uintptr_t>(source), d = reinterpret_cast<uintptr_t>(dest);
        const bool apart = s + kSegmentBytes <= d || d + kSegmentBytes <= s;
        if (ssse3 && apart) {
            WobbleRemapShuffle(source, dest);
        } else {
            WobbleRemapReference(source, dest);
        }
#else
        WobbleRemapReference(source, dest);
#endif
        DidWork(Work::WobblePixel, 194 * 314);  // rows 3..196, columns 3..316
    }
    ++gWobble.WobblePhase;
}

void WobbleScene() {
    if (!gShow.BackBuffer) {
        FlushKeyboard();
        return;
    }
    ClearBuffer(FarPtr{gShow.BackBuffer}, kFrameBytes);
    // Until the picture loads, the palette is whatever the DAC shows now.
    Palette pal{};
    GetPalette(pal);
    LoadPCX("stuff\\pic.pcx", gShow.BackBuffer, pal);
    SetPalette(pal);

    const Seg screen = Screen().seg;
    int16_t counter = 0;
    do {
        ++counter;
        WaitRetrace();
        WobbleRemap(gShow.BackBuffer, screen);
    } while (!KeyAvailable() && counter <= kLastFrame);

    // The straight picture, border included (key 00FFh skips only the pair FFh, 00h).
    CopyTransparent(gShow.BackBuffer, screen, 0x00FF);
    FlushKeyboard();
}

}  // namespace zb
