// Where the 4:3 picture goes in a window: centred, letterboxed, at an integer multiple of
// 320x240 when one fits, else as large as fits.
#pragma once

namespace zb {

struct ViewRect {
    int x = 0, y = 0, w = 0, h = 0;
};

constexpr int kViewUnitW = 320;
constexpr int kViewUnitH = 240;

ViewRect FitPicture(int window_w, int window_h);

// The window size for `scale` (0: the largest multiple of 320x240 within most of the desktop).
void InitialWindowSize(int scale, int desktop_w, int desktop_h, int& w, int& h);

}  // namespace zb
