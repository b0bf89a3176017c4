#include "backends/sdl/sdl_view.h"

#include <algorithm>
#include <cstdint>

namespace zb {

ViewRect FitPicture(int window_w, int window_h) {
    ViewRect r;
    if (window_w <= 0 || window_h <= 0) return r;
    if (int64_t(window_w) * 3 <= int64_t(window_h) * 4) {
        r.w = window_w;
        r.h = static_cast<int>(int64_t(window_w) * 3 / 4);
    } else {
        r.h = window_h;
        r.w = static_cast<int>(int64_t(window_h) * 4 / 3);
    }
    r.x = (window_w - r.w) / 2;
    r.y = (window_h - r.h) / 2;
    return r;
}

int PrescaleFactor(int view, int source, int max_size) {
    if (view <= 0 || source <= 0) return 1;
    int k = (view + source - 1) / source;
    if (max_size > 0) k = std::min(k, max_size / source);
    return std::max(k, 1);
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
