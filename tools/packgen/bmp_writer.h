// Writes 8-bit uncompressed BMP files: 14-byte file header, 40-byte BITMAPINFOHEADER,
// 256-entry colour table (blue, green, red, 0), bottom-up rows padded to 4 bytes; the pixels
// start at byte 1078.
#pragma once
#include <cstdint>
#include <vector>

#include "image.h"

namespace zb::packgen {

std::vector<uint8_t> EncodeBmp(const Indexed& img, const Pal6& pal);

}  // namespace zb::packgen
