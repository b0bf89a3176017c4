// Records every demo layer shares.
#pragma once
#include <array>
#include <cstdint>

namespace zb {

using Palette = std::array<uint8_t, 768>;  // 256 x (red, green, blue), each 0..63

}  // namespace zb
