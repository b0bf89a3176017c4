#include "scenes/greetings.h"

#include <array>
#include <string_view>

#include "display/frame.h"
#include "display/palette.h"
#include "pictures/pcx.h"
#include "runtime/heapmem.h"
#include "runtime/show_state.h"

namespace zb {

namespace {

constexpr int16_t kHoldRetraces = 150;  // the hold ends once the counter passes this
constexpr int16_t kLastIteration = 820;

struct OverlayChange {
    int16_t counter;
    std::string_view file;
};

// The overlay loaded at the start of the iteration with that counter value.
constexpr std::array<OverlayChange, 8> kOverlaySchedule = {{
    {150, "stuff\\empty.pcx"},
    {155, "stuff\\greetz2.pcx"},
    {305, "stuff\\empty.pcx"},
    {310, "stuff\\greetz3.pcx"},
    {460, "stuff\\empty.pcx"},
    {465, "stuff\\greetz4.pcx"},
    {615, "stuff\\empty.pcx"},
    {620, "stuff\\greetz5.pcx"},
}};

void LoadScheduledOverlay(int16_t counter, Seg overlay, Palette& pal) {
    for (const OverlayChange& change : kOverlaySchedule) {
        if (change.counter == counter) LoadPCX(change.file, overlay, pal);
    }
}

}  // namespace

void MeltFilter(uint16_t row_first, uint16_t row_last, uint16_t col_first, uint16_t col_last,
                Seg buffer) {
    if (!buffer || row_first > row_last || col_first > col_last) return;
    const auto melt = [](uint32_t sum) {
        const uint32_t next = (sum >> 2) + 1;
        return next >= 255 ? uint8_t{0} : static_cast<uint8_t>(next);
    };
    // A rectangle that keeps one pixel away from every edge reads only inside the frame; the
    // new left neighbour is carried along the row.
    if (row_first >= 1 && row_last <= 198 && col_first >= 1 && col_last <= 318) {
        for (uint32_t y = row_first; y <= row_last; ++y) {
            uint8_t* row = buffer + y * 320;
            const uint8_t* up = row - 320;
            const uint8_t* down = row + 320;
            uint32_t left = row[col_first - 1];
            for (uint32_t x = col_first; x <= col_last; ++x) {
                const uint8_t v = melt(up[x] + down[x] + row[x + 1] + left);
                row[x] = v;
                left = v;
            }
        }
        return;
    }
    for (uint32_t y = row_first; y <= row_last; ++y) {
        // Offsets are 16-bit, as in a segment: a rectangle too close to an edge wraps inside
        // the block instead of leaving it.
        const auto row = static_cast<uint16_t>(y * 320);
        for (uint32_t x = col_first; x <= col_last; ++x) {
            const auto at = static_cast<uint16_t>(row + x);
            buffer[at] = melt(
                buffer[static_cast<uint16_t>(at - 320)] + buffer[static_cast<uint16_t>(at + 320)] +
                buffer[static_cast<uint16_t>(at + 1)] + buffer[static_cast<uint16_t>(at - 1)]);
        }
    }
}

void GreetingsScene() {
    if (!gShow.BackBuffer) {
        FlushKeyboard();
        return;
    }
    // Until a picture loads, the palette is whatever the DAC shows now.
    Palette pal{};
    GetPalette(pal);
    LoadPCX("stuff\\greetz.pcx", gShow.BackBuffer, pal);

    Seg overlay = AllocAligned(kFrameBytes);
    Seg mix = AllocAligned(kFrameBytes);
    if (!overlay || !mix) {
        // Without both frames there is nothing to compose into: the scene is skipped.
        FreeMem(overlay, kFrameBytes);
        FreeMem(mix, kFrameBytes);
        FlushKeyboard();
        return;
    }

    LoadPCX("stuff\\greetz1.pcx", overlay, pal);
    // The first greeting's palette serves the background and every later overlay.
    SetPalette(pal);
    CopyBuffer(FarPtr{gShow.BackBuffer}, Screen(), kFrameBytes);

    int16_t counter = 0;
    do {
        ++counter;
        WaitRetrace();
    } while (!KeyAvailable() && counter <= kHoldRetraces);
    FlushKeyboard();

    // One iteration per retrace, so that the melt runs at the same speed on every machine;
    // the composed frame goes to the screen whole, right after the retrace.
    counter = 0;
    do {
        ++counter;
        LoadScheduledOverlay(counter, overlay, pal);
        MeltFilter(1, 198, 1, 318, gShow.BackBuffer);
        CopyBuffer(FarPtr{gShow.BackBuffer}, FarPtr{mix}, kFrameBytes);
        CopyTransparent(overlay, mix, 0);
        WaitRetrace();
        CopyBuffer(FarPtr{mix}, Screen(), kFrameBytes);
    } while (!KeyAvailable() && counter <= kLastIteration);

    FlushKeyboard();
    FreeMem(overlay, kFrameBytes);
    FreeMem(mix, kFrameBytes);
}

}  // namespace zb
