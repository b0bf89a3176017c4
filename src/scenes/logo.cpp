#include "scenes/logo.h"

#include "display/frame.h"
#include "display/keywait.h"
#include "display/palette.h"
#include "display/scaleblit.h"
#include "pictures/pcx.h"
#include "platform/console.h"
#include "platform/io.h"
#include "runtime/heapmem.h"
#include "runtime/scene.h"
#include "runtime/show_state.h"
#include "scenes/typewriter.h"

namespace zb {

namespace {
// CRTC Offset register (index 13h) as one word to 3D4h: 28h is the 320-byte pitch of mode 13h,
// 0 keeps the row address still so every following scan line repeats the current pixel row.
constexpr uint16_t kCrtcPort = 0x3D4;
constexpr uint16_t kOffsetNormal = 0x2813;
constexpr uint16_t kOffsetHold = 0x0013;

void Reveal() {
    int16_t k = 0;
    do {
        WaitRetrace();
        PortOutW(kCrtcPort, kOffsetNormal);
        // The last wait returns as scan line k begins: the first line of pixel row k / 2.
        for (int i = 0; i <= k; ++i) WaitHRetrace();
        PortOutW(kCrtcPort, kOffsetHold);
        k = static_cast<int16_t>(k + 2);
    } while (!ConKeyPressed() && k < 399);
    PortOutW(kCrtcPort, kOffsetNormal);
}

void ZoomOut(Seg zoom) {
    gDisplay.DrawTarget = FarPtr{zoom, 0};
    int16_t w = 320, h = 200;
    do {
        ClearBuffer(FarPtr{zoom, 0}, kFrameBytes);
        ScaleBlit(FarPtr{gShow.BackBuffer, 0}, 320, 200, static_cast<int16_t>(320 - w),
                  static_cast<int16_t>(200 - h), w, h);
        WaitRetrace();
        CopyBuffer(FarPtr{zoom, 0}, Screen(), kFrameBytes);
        --w;
        --h;
    } while (!KeyAvailable() && h != 99);
}
}  // namespace

void LogoScene() {
    Seg logo = AllocAligned(kFrameBytes);
    if (!logo || !gShow.BackBuffer) {
        // No frame for the picture: the scene has nothing to show.
        if (logo) FreeMem(logo, kFrameBytes);
        FlushKeyboard();
        return;
    }
    LoadPCX("stuff\\logo.pcx", logo, gShow.PcxPalette);
    SetPalette(gShow.LogoPalette);
    PortOutW(kCrtcPort, kOffsetHold);
    CopyTransparent(logo, Screen().seg, 0);
    WaitKeyOrTimeout(1);

    Reveal();
    CopyBuffer(Screen(), FarPtr{gShow.BackBuffer, 0}, kFrameBytes);
    RunScene("TypewriterPanel", TypewriterPanel);
    FlushKeyboard();

    Seg zoom = AllocAligned(kFrameBytes);
    if (zoom) ZoomOut(zoom);

    SetPalette(gShow.PresentsPalette);
    ClearBuffer(FarPtr{gShow.BackBuffer, 0}, kFrameBytes);
    ClearBuffer(Screen(), kFrameBytes);
    if (zoom) FreeMem(zoom, kFrameBytes);
    FreeMem(logo, kFrameBytes);
    // Nothing draws until the next scene sets its own target; keep it off the released frame.
    gDisplay.DrawTarget = Screen();
    FlushKeyboard();
}

}  // namespace zb
