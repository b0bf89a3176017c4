// The dot cloud: 200 depth-shaded dots drawn straight onto the screen fly in, spin until the
// screen whitens, spin behind the storm picture, spin around the presents picture and fall.
#pragma once
#include <array>
#include <cstdint>

#include "scenes/title.h"

namespace zb {

struct DotCloudState {
    // Where each dot was last placed on the screen (dots 1..200 at indices 0..199).
    std::array<int16_t, kCloudDots> CloudScreenX{};
    std::array<int16_t, kCloudDots> CloudScreenY{};
    bool CloudEnding = false;    // the running spin has begun its ending
    bool PresentsShown = false;  // the presents picture is on the screen
};
extern DotCloudState gDotCloud;

void DotCloudScene();
// From far away to the viewing position; ends early at a key.
void CloudFlyIn();
// Frames 0..last_frame at most; a key or frame last_frame - 110 begins the ending, which
// whitens the palette (or, with the presents picture shown, stops one frame later).
void CloudSpin(int16_t last_frame);
// The spin with the dots kept on the black of the picture on the screen.
void CloudSpinBehind(int16_t last_frame);
// The unturned cloud drops off the bottom of the screen; ends early at a key.
void CloudFall();

}  // namespace zb
