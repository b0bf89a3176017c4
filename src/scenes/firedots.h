// Fire dots: bouncing dots and pulsing captions over black, each frame burnt upward by a
// smoothing filter so that everything drawn turns into rising fire.
#pragma once
#include <array>
#include <cstdint>

namespace zb {

// A 10 x 10 filled disc of colour 254 on 0, row-major.
extern const std::array<uint8_t, 100> DotSprite;

struct FireState {
    int16_t Frame = 0;
    int32_t P = 60;       // path parameter of the dots
    bool PUp = true;      // its direction; the first step goes up, to 64
    uint16_t Pulse = 20;  // brightness of the captions' colour 255
    bool PulseUp = true;
};
extern FireState gFire;

void ResetFireState();

void FireDotsScene();
// One pass of the fire filter (scenes/fire_filter.h) over BackBuffer.
void FireFilter();

}  // namespace zb
