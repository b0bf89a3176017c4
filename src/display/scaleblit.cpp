#include "display/scaleblit.h"

#include <array>
#include <cmath>
#include <cstdlib>

#include "display/frame.h"

namespace zb {

namespace {
// The table builder's real rounds halves away from zero (std::lround does the same).
int32_t Round(double x) {
    return static_cast<int32_t>(std::lround(x));
}
}  // namespace

void ScaleBlit(FarPtr src, uint16_t src_w, uint16_t src_h, int16_t x1, int16_t y1, int16_t x2,
               int16_t y2) {
    if (!src || !gDisplay.DrawTarget) return;
    const int32_t dw = std::abs(static_cast<int16_t>(x2 - x1)) + 1;
    const int32_t dh = std::abs(static_cast<int16_t>(y2 - y1)) + 1;
    const int32_t last_col = dw - 1 > 319 ? 319 : dw - 1;
    const int32_t last_row = dh - 1 > 199 ? 199 : dh - 1;

    // Realigns the source rows when the walk of a row is cut short at 320 columns.
    int16_t row_tail = 0;
    if (dw >= 320) row_tail = static_cast<int16_t>(320 - Round(double(src_w) / dw * 320));

    const double step_x = double(src_w) / dw;
    const double step_y = double(src_h) / dh;
    std::array<int16_t, 320> col_step{};
    std::array<int16_t, 200> row_step{};
    for (int32_t i = 0; i <= last_col; ++i) {
        col_step[i] = static_cast<int16_t>(Round((i + 1) * step_x) - Round(i * step_x));
    }
    for (int32_t j = 0; j <= last_row; ++j) {
        const int32_t rows = Round((j + 1) * step_y) - Round(j * step_y) - 1;
        row_step[j] = static_cast<int16_t>(row_tail + src_w * rows);
    }

    const int16_t col_dir = x2 > x1 ? 1 : -1;
    const int16_t row_dir = y2 > y1 ? 320 : -320;
    const auto row_end = static_cast<int16_t>(row_dir - col_dir * (last_col + 1));

    auto dst = static_cast<uint16_t>(gDisplay.DrawTarget.off + y1 * 320 + x1);
    uint16_t s = 0;
    // Held in locals: byte stores may alias anything, so the globals would be reloaded per pixel.
    uint8_t* const target = gDisplay.DrawTarget.seg;
    const uint8_t* const source = src.seg;
    const uint16_t source_off = src.off;
    for (int32_t j = 0; j <= last_row; ++j) {
        for (int32_t i = 0; i <= last_col; ++i) {
            target[dst] = source[static_cast<uint16_t>(source_off + s)];
            dst = static_cast<uint16_t>(dst + col_dir);
            s = static_cast<uint16_t>(s + col_step[i]);
        }
        dst = static_cast<uint16_t>(dst + row_end);
        s = static_cast<uint16_t>(s + row_step[j]);
    }
}

}  // namespace zb
