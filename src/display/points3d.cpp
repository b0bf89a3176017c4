#include "display/points3d.h"
#include "runtime/state_reset.h"

#include <cmath>

namespace zb {

Points3DState gPoints3D;

namespace {
const StateReset kReset([] { gPoints3D = Points3DState{}; });

// 16-bit product or sum as the 16-bit registers leave it.
int16_t Wrap16(int32_t v) {
    return static_cast<int16_t>(static_cast<uint16_t>(v));
}
}  // namespace

// In double, as every platform has it in hardware (the page's long double is a 128-bit software
// float): each entry lies at least 0.009 from a rounding boundary, so it is the same as in
// extended precision and under any sine and cosine within an ulp (the tables' test checks both).
void InitTrig() {
    for (int k = 0; k < 256; ++k) {
        const double a = k * 3.14159265358979323846 / 128;
        gPoints3D.CosTable[k] = static_cast<int16_t>(std::lround(TrigScale * -std::cos(a)));
        gPoints3D.SinTable[k] = static_cast<int16_t>(std::lround(TrigScale * -std::sin(a)));
    }
}

void RotatePoint(int16_t& x, int16_t& y, int16_t& z, uint8_t angle_x, uint8_t angle_y,
                 uint8_t angle_z) {
    const int32_t cy = gPoints3D.CosTable[angle_y], sy = gPoints3D.SinTable[angle_y];
    const int32_t cz = gPoints3D.CosTable[angle_z], sz = gPoints3D.SinTable[angle_z];
    const int32_t cx = gPoints3D.CosTable[angle_x], sx = gPoints3D.SinTable[angle_x];
    const int32_t k = TrigScale;
    // Steps 1 and 3: both products and their sum in 16 bits.
    const int32_t t1 = Wrap16(Wrap16(cy * x) - Wrap16(sy * z)) / k;
    const int32_t t3 = Wrap16(Wrap16(cy * z) + Wrap16(sy * x)) / k;
    // Steps 2 and 4: the product with y in 16 bits, the rest in 32.
    const int32_t t2 = (Wrap16(cz * y) - sz * t1) / k;
    const int32_t nx = (Wrap16(sz * y) + cz * t1) / k;
    // Steps 5 and 6: 32 bits throughout.
    const int32_t ny = (cx * t2 + sx * t3) / k;
    const int32_t nz = (cx * t3 - sx * t2) / k;
    x = Wrap16(nx);
    y = Wrap16(ny);
    z = Wrap16(nz);
}

void ProjectPoint(int16_t& screen_x, int16_t& screen_y, int16_t x, int16_t y, int16_t z) {
    const int32_t d = gPoints3D.ViewDistance;
    const int32_t divisor = z - d;
    if (divisor == 0) {
        screen_x = -1;
        screen_y = -1;
        return;
    }
    // Formed wider than 32 bits so that no product can overflow; the quotient keeps its low
    // 16 bits.
    screen_x = static_cast<int16_t>(static_cast<uint16_t>(int64_t{x} * d / divisor));
    screen_y = static_cast<int16_t>(static_cast<uint16_t>(int64_t{y} * d / divisor));
}

}  // namespace zb
