// The trigonometric tables, the rotation with its 16/32-bit steps and the projection.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "display/points3d.h"
#include "support/machine_fixture.h"

namespace zb::test {
namespace {

class Points3DTest : public MachineTest {
  protected:
    Points3DTest() { InitTrig(); }
};

TEST_F(Points3DTest, TablesHoldTheNegatedFunctions) {
    struct Entry {
        int k, cos, sin;
    };
    for (const Entry& e :
         {Entry{0, -128, 0}, Entry{1, -128, -3}, Entry{4, -127, -13}, Entry{32, -91, -91},
          Entry{64, 0, -128}, Entry{128, 128, 0}, Entry{192, 0, 128}}) {
        EXPECT_EQ(gPoints3D.CosTable[e.k], e.cos) << "k=" << e.k;
        EXPECT_EQ(gPoints3D.SinTable[e.k], e.sin) << "k=" << e.k;
    }
    EXPECT_EQ(TrigScale, 128);
    const auto [cmin, cmax] =
        std::minmax_element(gPoints3D.CosTable.begin(), gPoints3D.CosTable.end());
    const auto [smin, smax] =
        std::minmax_element(gPoints3D.SinTable.begin(), gPoints3D.SinTable.end());
    EXPECT_EQ(*cmin, -128);
    EXPECT_EQ(*cmax, 128);
    EXPECT_EQ(*smin, -128);
    EXPECT_EQ(*smax, 128);
}

// The tables are filled in double: each entry is the extended-precision rounding, and each
// scaled value lies far from a rounding boundary, so that a sine or cosine an ulp off on another
// platform (the page's) rounds the same.
TEST_F(Points3DTest, TablesAreTheExtendedPrecisionRoundingsWithRoomToSpare) {
    for (int k = 0; k < 256; ++k) {
        const long double a = k * 3.14159265358979323846L / 128;
        EXPECT_EQ(gPoints3D.CosTable[k], std::lround(TrigScale * -std::cos(a))) << "k=" << k;
        EXPECT_EQ(gPoints3D.SinTable[k], std::lround(TrigScale * -std::sin(a))) << "k=" << k;
        const double b = k * 3.14159265358979323846 / 128;
        for (const double v : {TrigScale * std::cos(b), TrigScale * std::sin(b)}) {
            EXPECT_GT(std::fabs(v - std::floor(v) - 0.5), 1e-6) << "k=" << k;
        }
    }
}

TEST_F(Points3DTest, RotatePointExamples) {
    struct Case {
        int16_t x, y, z;
        uint8_t ax, ay, az;
        int16_t ex, ey, ez;
    };
    const Case cases[] = {
        // Angles 0 leave every point alone, negative coordinates included.
        {-90, -90, -90, 0, 0, 0, -90, -90, -90},
        {109, -5, 37, 0, 0, 0, 109, -5, 37},
        {-1, -1, -1, 0, 0, 0, -1, -1, -1},
        // Quarter turns about each axis.
        {10, 20, 30, 0, 64, 0, -30, 20, 10},
        {-7, 3, -50, 0, 64, 0, 50, 3, -7},
        {0, 100, 0, 0, 0, 64, -100, 0, 0},
        {0, 0, 100, 64, 0, 0, 0, 100, 0},
        {0, 100, 0, 64, 0, 0, 0, 0, -100},
        // -9100 / 128 truncates to -71 before the sign is turned back.
        {100, 0, 0, 0, 32, 0, 71, 0, 71},
        // Outside the cloud's range the 16-bit steps wrap: -128 * 300 = -38400 becomes 27136.
        {300, 0, 0, 0, 0, 0, -212, 0, 0},
        {0, 300, 0, 0, 0, 0, 0, -212, 0},
        {0, 0, 300, 0, 0, 0, 0, 0, -212},
    };
    for (const Case& c : cases) {
        int16_t x = c.x, y = c.y, z = c.z;
        RotatePoint(x, y, z, c.ax, c.ay, c.az);
        EXPECT_EQ(x, c.ex) << c.x << "," << c.y << "," << c.z << " angles " << int(c.ax) << ","
                           << int(c.ay) << "," << int(c.az);
        EXPECT_EQ(y, c.ey) << c.x << "," << c.y << "," << c.z;
        EXPECT_EQ(z, c.ez) << c.x << "," << c.y << "," << c.z;
    }
}

TEST_F(Points3DTest, TurnedCornerNeverPassesZ189) {
    int16_t max_z = -32768;
    for (int ax = 0; ax < 256; ++ax) {
        for (int ay = 0; ay < 256; ++ay) {
            for (int az = 0; az < 256; ++az) {
                int16_t x = 109, y = 109, z = 109;
                RotatePoint(x, y, z, static_cast<uint8_t>(ax), static_cast<uint8_t>(ay),
                            static_cast<uint8_t>(az));
                max_z = std::max(max_z, z);
            }
        }
    }
    EXPECT_LE(max_z, 189);
    EXPECT_GT(max_z, 180);  // the bound is close: the corner lies 188.8 from the origin
}

TEST_F(Points3DTest, ProjectPointExamples) {
    struct Case {
        int16_t x, y, z, sx, sy;
    };
    const Case cases[] = {
        {100, 50, 0, -100, -50},   {-37, 80, 0, 37, -80}, {100, 50, -100, -66, -33},
        {100, 0, 199, -20000, 0},  {5, -9, 200, -1, -1},  {-300, 700, 200, -1, -1},
        {-100, -50, -100, 66, 33},
    };
    ASSERT_EQ(gPoints3D.ViewDistance, 200);
    for (const Case& c : cases) {
        int16_t sx = 0, sy = 0;
        ProjectPoint(sx, sy, c.x, c.y, c.z);
        EXPECT_EQ(sx, c.sx) << c.x << "," << c.y << "," << c.z;
        EXPECT_EQ(sy, c.sy) << c.x << "," << c.y << "," << c.z;
    }
}

TEST_F(Points3DTest, ProjectionFollowsViewDistance) {
    gPoints3D.ViewDistance = 100;
    int16_t sx = 0, sy = 0;
    ProjectPoint(sx, sy, 30, 60, 50);  // 30 * 100 / -50
    EXPECT_EQ(sx, -60);
    EXPECT_EQ(sy, -120);
    ProjectPoint(sx, sy, 30, 60, 100);
    EXPECT_EQ(sx, -1);
    EXPECT_EQ(sy, -1);
}

}  // namespace
}  // namespace zb::test
