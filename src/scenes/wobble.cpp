#include "scenes/wobble.h"

#include <cmath>

#include "display/frame.h"
#include "display/palette.h"
#include "driver/show.h"
#include "pictures/pcx.h"

namespace zb {

WobbleState gWobble;

namespace {

const StateReset kReset([] { ResetWobbleState(); });

constexpr long double kPi = 3.14159265358979323846264338327950288L;
constexpr int16_t kLastFrame = 300;  // the ripple ends once the counter passes this

void BuildWobbleTable() {
    for (int i = 0; i < 320; ++i) {
        const auto p = static_cast<int16_t>(WobblePhase + i);
        // Extended precision in this order; nearbyintl rounds halves to even.
        const long double a = (((static_cast<long double>(p) * kPi) * 2.0L) / 320.0L) * 8.0L;
        WobbleTable[i] = static_cast<int16_t>(std::nearbyintl(3.0L * std::cos(a)));
    }
}

}  // namespace

void ResetWobbleState() {
    gWobble = WobbleState{};
}

namespace {
const StateReset kStateReset(ResetWobbleState);
}  // namespace

void WobbleRemap(Seg source, Seg dest) {
    BuildWobbleTable();
    if (source && dest) {
        for (int y = 3; y <= 196; ++y) {
            const uint8_t* from = source + (y + WobbleTable[y]) * 320;
            uint8_t* to = dest + y * 320;
            for (int x = 3; x <= 316; ++x) to[x] = from[x + WobbleTable[x]];
        }
    }
    ++WobblePhase;
}

void WobbleScene() {
    if (!BackBuffer) {
        FlushKeyboard();
        return;
    }
    ClearBuffer(FarPtr{BackBuffer}, kFrameBytes);
    // Until the picture loads, the palette is whatever the DAC shows now.
    Palette pal{};
    GetPalette(pal);
    LoadPCX("stuff\\pic.pcx", BackBuffer, pal);
    SetPalette(pal);

    const Seg screen = Screen().seg;
    int16_t counter = 0;
    do {
        ++counter;
        WaitRetrace();
        WobbleRemap(BackBuffer, screen);
    } while (!KeyAvailable() && counter <= kLastFrame);

    // The straight picture, border included (key 00FFh skips only the pair FFh, 00h).
    CopyTransparent(BackBuffer, screen, 0x00FF);
    FlushKeyboard();
}

}  // namespace zb
