// The PCX run-length decoder behind LoadPCX: rows of BytesPerLine bytes at a 320-byte pitch,
// runs written whole, everything clipped to the 64000 bytes of the frame.
#pragma once
#include <cstdint>
#include <span>

#include "platform/memory.h"

namespace zb {

enum class PcxRleEnd {
    Complete,  // every row decoded, or the frame end reached (the rest is clipped)
    Short,     // the data ran out before the last row was complete
};

// Decodes `rows` rows of `width` bytes (width <= 320) into `dest`. Reads only inside `data`,
// writes only bytes 0..63999 of `dest`.
PcxRleEnd DecodePcxRle(std::span<const uint8_t> data, uint16_t rows, uint16_t width, Seg dest);

}  // namespace zb
