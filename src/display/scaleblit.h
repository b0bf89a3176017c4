// Nearest-pixel scaled copy of a whole picture into a rectangle of DrawTarget, mirrored when
// the corners come in reverse order.
#pragma once
#include <cstdint>

#include "platform/memory.h"

namespace zb {

// The source's top-left pixel goes to (x1, y1); the picture spans towards (x2, y2), both
// corners inclusive. The rectangle is cut to 320 columns and 200 rows from the first corner.
void ScaleBlit(FarPtr src, uint16_t src_w, uint16_t src_h, int16_t x1, int16_t y1, int16_t x2,
               int16_t y2);
// The same blit pixel by pixel through the column and row steps, by its definition: the
// reference the row-wise blit is tested against.
void ScaleBlitReference(FarPtr src, uint16_t src_w, uint16_t src_h, int16_t x1, int16_t y1,
                        int16_t x2, int16_t y2);

}  // namespace zb
