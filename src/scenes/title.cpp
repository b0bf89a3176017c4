#include "scenes/title.h"

#include <cmath>
#include <string>

#include "display/frame.h"
#include "display/palette.h"
#include "display/points3d.h"
#include "pictures/bmp.h"
#include "pictures/pcx.h"
#include "platform/cloud_seed.h"
#include "platform/console.h"
#include "platform/dos.h"
#include "runtime/heapmem.h"
#include "runtime/show_state.h"
#include "runtime/state_reset.h"

namespace zb {

TitleState gTitle;

namespace {
const StateReset kReset([] { gTitle = TitleState{}; });

constexpr int32_t kCsPerDay = 24 * 60 * 60 * 100;
// The banner stays up at least this long before the mode switch clears it.
constexpr int32_t kTitleHoldCs = 100;

int32_t TimeOfDayCs() {
    const DosTime t = DosGetTime();
    return ((t.hours * 60 + t.minutes) * 60 + t.seconds) * 100 + t.hundredths;
}

// The DOS time packed as CX:DX of int 21h function 2Ch.
uint32_t TimeOfDaySeed() {
    const DosTime t = DosGetTime();
    return (uint32_t{t.hours} << 24) | (uint32_t{t.minutes} << 16) | (uint32_t{t.seconds} << 8) |
           t.hundredths;
}

// Loading may take no time at all on a fast machine; keep the banner readable.
void HoldTitle() {
    if (gTitle.ShownAtCs < 0) return;
    while ((TimeOfDayCs() - gTitle.ShownAtCs + kCsPerDay) % kCsPerDay <= kTitleHoldCs) {
    }
}

void SetRamp(int first_entry) {
    for (int c = 1; c <= 63; ++c) {
        const DotColour rgb = DotRamp(static_cast<uint8_t>(c));
        SetColor(static_cast<uint8_t>(first_entry + c - 1), rgb.Red, rgb.Green, rgb.Blue);
    }
}
}  // namespace

void SeedCloudRandom(uint32_t seed) {
    gTitle.RandSeed = seed;
}

uint16_t CloudRandom(uint16_t m) {
    gTitle.RandSeed = gTitle.RandSeed * 134775813u + 1u;
    return static_cast<uint16_t>((uint64_t{gTitle.RandSeed} * m) >> 32);
}

void SetStormDotRamp() {
    SetRamp(193);
}

void PrepareDotCloud() {
    const uint32_t seed = gTitle.CloudSeed ? *gTitle.CloudSeed : TimeOfDaySeed();
    NoteCloudSeed(seed, !gTitle.CloudSeed);
    SeedCloudRandom(seed);
    const int16_t centre = static_cast<int16_t>(std::lround(std::sqrt(double{CloudHalfSize})));
    const auto coordinate = [centre] {
        return static_cast<int16_t>(centre + CloudRandom(2 * CloudHalfSize) - CloudHalfSize);
    };
    for (CloudPoint& p : gTitle.CloudPoints) {
        p.X = coordinate();
        p.Y = coordinate();
        p.Z = coordinate();
    }
    HoldTitle();
    SetMode(0x13);
    SetRamp(1);
    const int32_t square = 3 * int32_t{CloudHalfSize} * CloudHalfSize;
    const int32_t radius = static_cast<int32_t>(std::lround(std::sqrt(double(square))));
    gPoints3D.ViewDistance = static_cast<uint16_t>((radius / 50 + 1) * 50);
    gTitle.CloudAngleX = 0;
    gTitle.CloudAngleY = 0;
    gTitle.CloudAngleZ = 6;
}

void TitleScreen() {
    ConClrScr();
    gTitle.ShownAtCs = TimeOfDayCs();
    ConTextColor(15);
    ConTextBackground(5);
    ConWriteLn(std::string(31, ' ') + "Zembrola system" + std::string(32, ' '));
    ConTextBackground(0);
    ConWriteLn();

    gShow.StormPicture = AllocAligned(kFrameBytes);
    gShow.PresentsPixels = GetMem(kFrameBytes + 1);
    if (gShow.StormPicture) LoadPCX("stuff\\storm.pcx", gShow.StormPicture, gShow.PcxPalette);
    ReadBmpPixels(179, 22, "stuff\\presents.bmp", gShow.PresentsPixels);

    ConWriteLn();
    ConWrite("Getting double buffer...");
    gShow.BackBuffer = AllocAligned(kFrameBytes);
    if (gShow.BackBuffer) ClearBuffer(FarPtr{gShow.BackBuffer, 0}, kFrameBytes);
    ConWriteLn("Ok");
    ConWriteLn("Initialising palettes...");

    LoadBmpPalette("stuff\\logo.bmp");
    GetPalette(gShow.LogoPalette);
    LoadBmpPalette("stuff\\storm.bmp");
    SetStormDotRamp();
    GetPalette(gShow.StormPalette);
    LoadBmpPalette("stuff\\presents.bmp");
    PrepareDotCloud();
    GetPalette(gShow.PresentsPalette);
}

}  // namespace zb
