// Interim blank glyphs until the converter lands.
#include "platform/fonts.h"
namespace zb {
namespace {
const uint8_t k16[4096] = {};
const uint8_t k8[2048] = {};
}  // namespace
std::span<const uint8_t, 4096> Font8x16() { return std::span<const uint8_t, 4096>(k16, 4096); }
std::span<const uint8_t, 2048> Font8x8() { return std::span<const uint8_t, 2048>(k8, 2048); }
}  // namespace zb
