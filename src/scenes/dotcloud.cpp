#include "scenes/dotcloud.h"

#include "display/frame.h"
#include "display/palette.h"
#include "display/points3d.h"
#include "pictures/bmp.h"
#include "platform/out_of_line.h"
#include "platform/work.h"
#include "runtime/heapmem.h"
#include "runtime/show_state.h"
#include "runtime/state_reset.h"

namespace zb {

DotCloudState gDotCloud;

namespace {
const StateReset kReset([] { gDotCloud = DotCloudState{}; });

constexpr int16_t kCentreX = 170;
constexpr int16_t kCentreY = 100;

enum class Motion { FlyIn, Spin, SpinBehind, Fall };

// Dots live on rows 0..179; the bottom 20 rows never get one.
bool InDotArea(int16_t x, int16_t y) {
    return x >= 0 && x <= 319 && y >= 0 && y <= 179;
}

// Over black the dots use colours 1..50 and leave everything brighter alone; behind a
// picture they use 193..242 and show only on its black.
bool MayErase(Motion m, uint8_t pixel) {
    return m == Motion::SpinBehind ? pixel >= 192 : pixel < 51;
}
bool MayDraw(Motion m, uint8_t pixel) {
    return m == Motion::SpinBehind ? (pixel >= 192 || pixel == 0) : pixel < 51;
}

// Erases dot i at its old place and draws it at its new one; `distance` pushes it away from
// the viewer (fly-in).
void DotStep(int i, Motion m, int32_t distance) {
    int16_t& sx = gDotCloud.CloudScreenX[i];
    int16_t& sy = gDotCloud.CloudScreenY[i];
    if (InDotArea(sx, sy) && MayErase(m, GetPixel(sx, sy))) PutPixel(sx, sy, 0);

    CloudPoint p = gTitle.CloudPoints[i];
    if (m != Motion::Fall)
        RotatePoint(p.X, p.Y, p.Z, gTitle.CloudAngleX, gTitle.CloudAngleY, gTitle.CloudAngleZ);
    const auto z = static_cast<int16_t>(static_cast<uint16_t>(int32_t{p.Z} - distance));
    ProjectPoint(sx, sy, p.X, p.Y, z);
    sx = static_cast<int16_t>(sx + kCentreX);
    sy = static_cast<int16_t>(sy + kCentreY);

    int16_t d = static_cast<int16_t>(p.Z + 10);
    if (d > 50) d = 50;
    if (d < 1) d = 1;
    const auto colour = static_cast<uint8_t>(m == Motion::SpinBehind ? d + 192 : d);
    if (InDotArea(sx, sy) && MayDraw(m, GetPixel(sx, sy))) PutPixel(sx, sy, colour);
}

}  // namespace

// Every dot's step of one frame, out of line (the motion passed as a number: the function has
// external linkage, which a type of this file's own cannot have).
ZB_OUT_OF_LINE void StepCloudDots(int m, int32_t distance) {
    for (int i = 0; i < kCloudDots; ++i) DotStep(i, static_cast<Motion>(m), distance);
}

namespace {

void AdvanceAngles() {
    ++gTitle.CloudAngleX;
    ++gTitle.CloudAngleY;
    --gTitle.CloudAngleZ;
}

void Spin(int16_t last_frame, Motion m) {
    gDotCloud.CloudEnding = false;
    if (last_frame < 0) return;
    for (int32_t frame = 0; frame <= last_frame; ++frame) {
        WaitRetrace();
        StepCloudDots(static_cast<int>(m), 0);
        DidWork(Work::CloudDot, kCloudDots);
        AdvanceAngles();
        if (m == Motion::Spin && gDotCloud.PresentsShown && gDotCloud.CloudEnding) return;
        if (gDotCloud.CloudEnding && BrightenStep()) return;
        if (KeyAvailable() || frame == last_frame - 110) gDotCloud.CloudEnding = true;
    }
}
}  // namespace

void CloudFlyIn() {
    int32_t distance = 10000;
    for (;;) {
        WaitRetrace();
        if (distance > 3000) distance -= 20;
        if (distance > 2000) distance -= 10;
        if (distance > 1000) distance -= 5;
        if (distance > 500) distance -= 2;
        StepCloudDots(static_cast<int>(Motion::FlyIn), distance);
        DidWork(Work::CloudDot, kCloudDots);
        AdvanceAngles();
        if (KeyAvailable() || distance == 0) return;
        --distance;
    }
}

void CloudSpin(int16_t last_frame) {
    Spin(last_frame, Motion::Spin);
}

void CloudSpinBehind(int16_t last_frame) {
    Spin(last_frame, Motion::SpinBehind);
}

void CloudFall() {
    for (;;) {
        bool all_below = true;
        WaitRetrace();
        for (int i = 0; i < kCloudDots; ++i) {
            DotStep(i, Motion::Fall, 0);
            DidWork(Work::CloudDot, 1);
            // The lower a dot is on the screen, the faster it falls.
            const int16_t row = gDotCloud.CloudScreenY[i];
            const int drop = 1 + (row > 40) + (row > 70) + (row > 100) + (row > 140) + (row > 170);
            gTitle.CloudPoints[i].Y = static_cast<int16_t>(gTitle.CloudPoints[i].Y - drop);
            if (row <= 199) all_below = false;
            if (KeyAvailable()) return;
        }
        if (all_below) return;
    }
}

void DotCloudScene() {
    gDotCloud.PresentsShown = false;
    CloudFlyIn();
    FlushKeyboard();
    CloudSpin(750);

    ClearBuffer(Screen(), kFrameBytes);  // unseen: every colour is white now
    FlushKeyboard();
    SetPalette(gShow.StormPalette);
    if (gShow.StormPicture) CopyTransparent(gShow.StormPicture, Screen().seg, 0);
    CloudSpinBehind(720);

    if (gShow.StormPicture) {
        FreeMem(gShow.StormPicture, kFrameBytes);
        gShow.StormPicture = nullptr;
    }
    ClearBuffer(Screen(), kFrameBytes);
    FlushKeyboard();
    SetPalette(gShow.PresentsPalette);
    if (gShow.PresentsPixels) DrawBmpPixels(80, 70, 179, 22, 64, gShow.PresentsPixels);
    gDotCloud.PresentsShown = true;
    CloudSpin(720);

    if (gShow.PresentsPixels) {
        FreeMem(gShow.PresentsPixels, kFrameBytes + 1);
        gShow.PresentsPixels = nullptr;
    }
    FlushKeyboard();
    CloudFall();
    FadeToWhite();
    ClearBuffer(Screen(), kFrameBytes);
    SetPalette(gShow.PresentsPalette);
    FlushKeyboard();
}

}  // namespace zb
