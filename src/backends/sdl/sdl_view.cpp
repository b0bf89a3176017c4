#include "backends/sdl/sdl_view.h"

#include <algorithm>

namespace zb {

ViewRect FitPicture(int window_w, int window_h) {
    ViewRect r;
    if (window_w <= 0 || window_h <= 0) return r;
    const int k = std::min(window_w / kViewUnitW, window_h / kViewUnitH);
    if (k >= 1) {
        r.w = kViewUnitW * k;
        r.h = kViewUnitH * k;
    } else if (window_w * 3 <= window_h * 4) {
        r.w = window_w;
        r.h = window_w * 3 / 4;
    } else {
        r.h = window_h;
        r.w = window_h * 4 / 3;
    }
    r.x = (window_w - r.w) / 2;
    r.y = (window_h - r.h) / 2;
    return r;
}

void InitialWindowSize(int scale, int desktop_w, int desktop_h, int& w, int& h) {
    int k = scale;
    if (k <= 0) {
        // Leave room for panels and window borders.
        k = std::min(desktop_w * 4 / 5 / kViewUnitW, desktop_h * 4 / 5 / kViewUnitH);
        k = std::clamp(k, 1, 4);
    }
    w = kViewUnitW * k;
    h = kViewUnitH * k;
}

}  // namespace zb
