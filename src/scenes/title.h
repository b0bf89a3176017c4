// The title banner in text mode while the first scene's pictures load, the three saved
// palettes, and the dot cloud with the switch to the 320x200 mode.
#pragma once
#include <array>
#include <cstdint>
#include <optional>

namespace zb {

struct CloudPoint {
    int16_t X = 0;
    int16_t Y = 0;
    int16_t Z = 0;
};

constexpr int16_t CloudHalfSize = 100;
constexpr int kCloudDots = 200;

struct TitleState {
    std::array<CloudPoint, kCloudDots> CloudPoints{};  // dots 1..200 at indices 0..199
    uint8_t CloudAngleX = 0;
    uint8_t CloudAngleY = 0;
    uint8_t CloudAngleZ = 0;
    uint32_t RandSeed = 0;              // state of the cloud's random generator
    int32_t ShownAtCs = -1;             // time of day (1/100 s) the banner appeared; -1: not shown
    std::optional<uint32_t> CloudSeed;  // seed of the cloud (--seed); unset: the time of day
};
extern TitleState gTitle;

struct DotColour {
    uint8_t Red, Green, Blue;
};
// Entry c (1..63) of the dots' ramp from dark yellowish grey to bluish white.
constexpr DotColour DotRamp(uint8_t c) {
    return {static_cast<uint8_t>(c / 2 + 20), static_cast<uint8_t>(c / 2 + 20), c};
}

void TitleScreen();
// DotRamp into DAC entries 193..255.
void SetStormDotRamp();
// The random cloud, the 320x200 mode, DotRamp into DAC entries 1..63, the view distance and
// the cloud's starting angles.
void PrepareDotCloud();

// The cloud's pseudo-random generator: the same sequence on every platform for one seed.
void SeedCloudRandom(uint32_t seed);
// Uniform in 0..m-1 (0 when m is 0).
uint16_t CloudRandom(uint16_t m);

}  // namespace zb
