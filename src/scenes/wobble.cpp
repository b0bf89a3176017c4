#include "scenes/wobble.h"

#include <array>
#include <cmath>

#include "display/frame.h"
#include "display/palette.h"
#include "pictures/pcx.h"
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

void WobbleRemap(Seg source, Seg dest) {
    BuildWobbleTable();
    if (source && dest) {
        for (int y = 3; y <= 196; ++y) {
            const uint8_t* from = source + (y + gWobble.WobbleTable[y]) * 320;
            uint8_t* to = dest + y * 320;
            for (int x = 3; x <= 316; ++x) to[x] = from[x + gWobble.WobbleTable[x]];
        }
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
