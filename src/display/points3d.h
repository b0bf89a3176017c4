// The 3D unit of the dot cloud: sine and cosine tables over a 256-step circle (scaled by 128,
// negated), a fixed-point rotation about the three axes and a perspective projection.
#pragma once
#include <array>
#include <cstdint>

namespace zb {

constexpr uint16_t TrigScale = 128;

struct Points3DState {
    std::array<int16_t, 256> CosTable{};  // Round(128 * -cos(k * pi / 128))
    std::array<int16_t, 256> SinTable{};  // Round(128 * -sin(k * pi / 128))
    uint16_t ViewDistance = 200;          // viewer's distance on the Z axis
};
extern Points3DState gPoints3D;

void InitTrig();
// Turns the point about Y by angle_y, then about Z by angle_z, then about X by angle_x
// (angles in 1/256 of a turn); some products and sums wrap to 16 bits, the rest stay in 32.
void RotatePoint(int16_t& x, int16_t& y, int16_t& z, uint8_t angle_x, uint8_t angle_y,
                 uint8_t angle_z);
// Perspective projection relative to the view centre; (-1, -1) for a point at the viewer.
void ProjectPoint(int16_t& screen_x, int16_t& screen_y, int16_t x, int16_t y, int16_t z);

}  // namespace zb
