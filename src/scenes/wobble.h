// The wobbling picture: every screen row and column fetched from up to three rows and
// columns away, following a cosine wave that travels across the picture.
#pragma once
#include <array>
#include <cstdint>

#include "platform/memory.h"

namespace zb {

struct WobbleState {
    // Displacements -3..+3 of rows (by row number) and columns (by column number), rebuilt
    // by every WobbleRemap.
    std::array<int16_t, 320> WobbleTable{};
    // Raised after every WobbleRemap; lives for the whole run.
    int16_t WobblePhase = 0;
};
extern WobbleState gWobble;

void ResetWobbleState();

void WobbleScene();
// Builds WobbleTable from WobblePhase, draws `source` rippled into rows 3..196, columns
// 3..316 of `dest` (the border is never written), then advances WobblePhase.
void WobbleRemap(Seg source, Seg dest);
// The remap of the current WobbleTable pixel by pixel, by its definition (no table build, no
// phase step): the reference the fast remap is tested against.
void WobbleRemapReference(Seg source, Seg dest);

}  // namespace zb
