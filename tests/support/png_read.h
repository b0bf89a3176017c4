// Reads a PNG back as stored: size, colour type, the palette (indexed images) and the raw rows.
#pragma once
#include <png.h>

#include <cstdint>
#include <string>
#include <vector>

namespace zb::test {

struct PngFile {
    int w = 0, h = 0;
    int color_type = -1;
    int bit_depth = 0;
    std::vector<png_color> palette;
    std::vector<uint8_t> data;  // rows one after another, as stored
    size_t row_bytes = 0;

    const uint8_t* Px(int x, int y) const {
        const int bpp = color_type == PNG_COLOR_TYPE_RGB ? 3 : 1;
        return &data[size_t(y) * row_bytes + size_t(x) * bpp];
    }
    // The pixel's colour as 0xRRGGBB (through the palette for indexed images).
    uint32_t Rgb(int x, int y) const {
        const uint8_t* p = Px(x, y);
        if (color_type == PNG_COLOR_TYPE_PALETTE) {
            const png_color& c = palette[*p];
            return uint32_t(c.red) << 16 | uint32_t(c.green) << 8 | c.blue;
        }
        return uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
    }
};

// False when the file is missing or no PNG.
bool ReadPng(const std::string& path, PngFile& out);

}  // namespace zb::test
