#include "display/scaleblit.h"

#include <array>
#include <cstdlib>

#include "display/frame.h"

namespace zb {

namespace {
// Round(num / den) for num >= 0 and den > 0, halves away from zero. The quotients of the
// tables are taken exactly, so that a true half (7 x 61 / 14 = 30.5) always rounds up.
int32_t RoundRatio(int64_t num, int64_t den) {
    return static_cast<int32_t>((2 * num + den) / (2 * den));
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
    if (dw >= 320) row_tail = static_cast<int16_t>(320 - RoundRatio(int64_t{src_w} * 320, dw));

    // Source column Round(i x SrcW / DW) and row Round(j x SrcH / DH), as steps.
    std::array<int16_t, 320> col_step{};
    std::array<int16_t, 200> row_step{};
    for (int32_t i = 0; i <= last_col; ++i) {
        col_step[i] = static_cast<int16_t>(RoundRatio(int64_t{i + 1} * src_w, dw) -
                                           RoundRatio(int64_t{i} * src_w, dw));
    }
    for (int32_t j = 0; j <= last_row; ++j) {
        const int32_t rows =
            RoundRatio(int64_t{j + 1} * src_h, dh) - RoundRatio(int64_t{j} * src_h, dh) - 1;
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
