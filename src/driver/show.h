// Program-wide state of the show and the driver: start-up, the scene sequence, shutdown.
#pragma once
#include <cstdint>

#include "display/palette.h"
#include "platform/memory.h"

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
inline Seg& BackBuffer = gShow.BackBuffer;
inline Seg& StormPicture = gShow.StormPicture;
inline Seg& PresentsPixels = gShow.PresentsPixels;
inline Palette& PresentsPalette = gShow.PresentsPalette;
inline Palette& StormPalette = gShow.StormPalette;
inline Palette& LogoPalette = gShow.LogoPalette;
inline Palette& PcxPalette = gShow.PcxPalette;

// Resets every piece of demo state to its program-start value (tests; the start of a run).
void ResetDemoState();
// Registers a module's reset with ResetDemoState; define one per module with state:
//   static const StateReset kReset([] { gMyState = MyState{}; });
struct StateReset {
    explicit StateReset(void (*reset)());
};

// The whole program from the coprocessor test to the exit code; never throws.
int RunProgram();
// The kit's part of the shutdown, the mode restore, the release of BackBuffer, the closing line.
void ShutDown();

// Runs `scene` between "scene-begin NAME" and "scene-end NAME" trace lines.
void RunScene(const char* name, void (*scene)());

}  // namespace zb
