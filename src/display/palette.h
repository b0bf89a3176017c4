// Every access to the DAC: whole palettes, single entries, and the retrace-paced fades.
#pragma once
#include <array>
#include <cstdint>

namespace zb {

using Palette = std::array<uint8_t, 768>;  // 256 x (red, green, blue), each 0..63

void SetPalette(const Palette& pal);
void GetPalette(Palette& pal);
void SetColor(uint8_t index, uint8_t red, uint8_t green, uint8_t blue);
void GetColor(uint8_t index, uint8_t& red, uint8_t& green, uint8_t& blue);
void FadeOut();
void FadeToWhite();
bool BrightenStep();

}  // namespace zb
