// Frame buffers, the VGA 320x200 mode and retrace pacing: the core of the display library.
#pragma once
#include <array>
#include <cstdint>

#include "platform/memory.h"

namespace zb {

struct DisplayState {
    FarPtr DrawTarget;  // frame the pixel, text, sprite and blit primitives write
    std::array<uint16_t, 200> RowOffset{};  // y * 320
    uint16_t SavedMode = 3;                 // video mode word captured at start-up
};
extern DisplayState gDisplay;

// The VGA memory at A000h:0000h as a frame (64 KiB addressable; bytes 64000.. are invisible).
FarPtr Screen();

void InitDisplay();
void SetMode(uint16_t mode_word);
uint16_t QueryMode();
void WaitRetrace();
void WaitHRetrace();
void ClearBuffer(FarPtr frame, uint16_t count);
void CopyBuffer(FarPtr source, FarPtr dest, uint16_t count);
void PutPixel(int16_t x, int16_t y, uint8_t colour);
uint8_t GetPixel(int16_t x, int16_t y);
void PutPixelAt(int16_t x, int16_t y, uint8_t colour, Seg segment);
// Copies byte pairs from `source` to `dest` for positions 63999 down to 1 unless the pair
// equals `key`. The pair at 63999 uses byte 64000, the spare byte every frame has.
void CopyTransparent(Seg source, Seg dest, uint16_t key);
bool KeyAvailable();
void FlushKeyboard();

}  // namespace zb
