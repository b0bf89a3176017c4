// The show's shared frames and palettes: filled by the title screen, read by later scenes,
// released by the shutdown.
#pragma once

#include "platform/memory.h"
#include "runtime/types.h"

namespace zb {

struct ShowState {
    Seg BackBuffer = nullptr;      // shared composition frame (TitleScreen .. ShutDown)
    Seg StormPicture = nullptr;    // TitleScreen .. DotCloudScene
    Seg PresentsPixels = nullptr;  // 64001 bytes, TitleScreen .. DotCloudScene
    Palette PresentsPalette{};
    Palette StormPalette{};
    Palette LogoPalette{};
    Palette PcxPalette{};
};
extern ShowState gShow;

}  // namespace zb
