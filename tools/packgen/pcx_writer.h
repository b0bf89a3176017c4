// Writes 256-colour PCX files the way common writers do: version 5, 8 bits, one plane,
// BytesPerLine = width, every line run-length encoded by itself, then 0Ch and the palette.
#pragma once
#include <cstdint>
#include <vector>

#include "image.h"

namespace zb::packgen {

std::vector<uint8_t> EncodePcx(const Indexed& img, const Pal6& pal);

}  // namespace zb::packgen
