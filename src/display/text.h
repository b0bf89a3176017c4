// Text in the video BIOS's bitmap font and small rectangular sprites, drawn into DrawTarget.
#pragma once
#include <array>
#include <cstdint>
#include <string_view>

#include "platform/memory.h"

namespace zb {

struct SpriteRecord {
    int16_t PrevX = 0;  // X before the last PlaceSprite
    int16_t PrevY = 0;
    int16_t X = 0;  // top-left pixel
    int16_t Y = 0;  // 0..199
    uint16_t Width = 0;
    uint16_t Height = 0;
    const uint8_t* Pixels = nullptr;  // Width x Height bytes, row-major; owned by the caller
    int16_t Transparent = 0;          // <0 opaque; 0..255 the key colour left undrawn
    uint8_t OrMode = 0;               // non-zero: ORed into the target
};

struct TextState {
    uint8_t FontSelector = 0;  // selector of the last SelectFont
    FarPtr FontData;           // glyph table the BIOS returned for it
    // Entries are numbered from 1; sprite numbers are bytes, so 1..255 are reachable.
    std::array<SpriteRecord, 257> SpriteTable{};
};
extern TextState gText;

// Back to the program-start state: no font, every sprite entry zero.
void ResetTextState();

// Selects a BIOS font table (3: 8x8, any other: 8x16) through int 10h AX=1130h.
void SelectFont(uint8_t selector);
// Draws the lit pixels of `text` (at most 255 characters); character k (from 1) begins at
// column x + 8k. Nothing is clipped; offsets wrap inside the target's segment.
void DrawText(std::string_view text, int16_t x, int16_t y, uint8_t colour);
void PlaceSprite(uint8_t number, int16_t new_x, int16_t new_y);
void DrawSprite(uint8_t number);

}  // namespace zb
