// Readers of 256-colour uncompressed BMP files at fixed offsets (colour table at 54, pixels at
// 1078); the caller passes the geometry.
#pragma once
#include <cstdint>
#include <string_view>

#include "platform/memory.h"

namespace zb {

struct BmpState {
    int32_t SharedCounter = 0;  // running byte index of ReadBmpPixels / DrawBmpPixels
};
extern BmpState gBmp;

void LoadBmpPalette(std::string_view file_name);
// `buffer` is a 64 KiB block; positions are gBmp.SharedCounter mod 65536.
void ReadBmpPixels(uint16_t width, int16_t height, std::string_view file_name, Seg buffer);
void DrawBmpPixels(int16_t x, int16_t y, int16_t width, int16_t height, uint8_t key, Seg buffer);
void DrawBmpFile(int16_t x, int16_t y, int16_t width, int16_t height, uint8_t key,
                 std::string_view file_name);

}  // namespace zb
