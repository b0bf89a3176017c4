// The 256-colour PCX reader.
#pragma once
#include <cstdint>
#include <string_view>

#include "display/palette.h"
#include "platform/memory.h"

namespace zb {

// Decodes `file_name` into the frame `dest` (320-byte pitch) and its palette, shifted to
// 6 bits, into `pal`. 0 loaded; 1 cannot open / empty name; 2 not an 8-bit single-plane
// version-5 PCX, header short, or no palette marker; 3 too large, no memory, wrong data size
// or a short body/palette.
uint8_t LoadPCX(std::string_view file_name, Seg dest, Palette& pal);

}  // namespace zb
