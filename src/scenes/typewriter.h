// The ticker along the bottom 16 rows under the logo: three texts typed in one glyph column a
// frame, over a logo that sways in a travelling sine wave during the second and third texts.
#pragma once
#include <array>
#include <cstdint>
#include <string_view>

#include "platform/memory.h"

namespace zb {

// The three texts, code page 866 bytes; the panel's timing follows from their 124 characters.
extern const std::array<std::string_view, 3> PanelTexts;

struct PanelState {
    std::string_view Text;      // the current text
    uint8_t TextNumber = 0;     // 1, 2 or 3
    uint8_t CharPos = 1;        // 1-based position of the next character to take
    uint8_t BitPos = 7;         // glyph column being typed: 7 leftmost .. 0 rightmost
    uint8_t Ch = 0;             // character being typed
    int16_t Phase = 1;          // phase of the wave
    uint8_t Amplitude = 255;    // amplitude of the wave in pixels
    Seg PanelBuffer = nullptr;  // the ticker layer: rows 184..199, pixels 255 or 0
    Seg WaveBuffer = nullptr;   // the frame each panel frame is composed in
};
extern PanelState gPanel;

void ResetPanelState();

void TypewriterPanel();
// Scrolls the ticker strip one pixel left and adds the next glyph column at column 319.
void TypeColumn();
// Composes BackBuffer into WaveBuffer with every row rotated right by its wave shift.
void WaveRows();
// The shift of row y for the current Phase and Amplitude: WaveShiftFormula's result, remembered.
uint16_t WaveShift(int16_t y);
// sin(d x 180 / 199 x 3 / 180) in double: the sine of offset d = y - phase that WaveShift
// remembers.
double WaveSine(int32_t d);
// The shift of row y in extended precision, computed every time:
// |trunc(amplitude x sin((y - phase) x 180 / 199 x 3 / 180))|.
uint16_t WaveShiftFormula(uint8_t amplitude, int16_t y, int16_t phase);

}  // namespace zb
