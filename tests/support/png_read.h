// Reads a PNG back as stored: size, colour type, the palette (indexed images) and the raw rows.
#pragma once
#include <png.h>

#include <cstdint>
#include <cstdio>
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
inline bool ReadPng(const std::string& path, PngFile& out) {
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return false;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!png || !info || setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        std::fclose(f);
        return false;
    }
    png_init_io(png, f);
    png_read_png(png, info, PNG_TRANSFORM_IDENTITY, nullptr);
    out.w = int(png_get_image_width(png, info));
    out.h = int(png_get_image_height(png, info));
    out.color_type = png_get_color_type(png, info);
    out.bit_depth = png_get_bit_depth(png, info);
    out.row_bytes = png_get_rowbytes(png, info);
    png_colorp pal = nullptr;
    int npal = 0;
    out.palette.clear();
    if (png_get_PLTE(png, info, &pal, &npal) & PNG_INFO_PLTE) out.palette.assign(pal, pal + npal);
    png_bytepp rows = png_get_rows(png, info);
    out.data.resize(out.row_bytes * size_t(out.h));
    for (int y = 0; y < out.h; ++y) {
        std::copy(rows[y], rows[y] + out.row_bytes, out.data.begin() + long(y * out.row_bytes));
    }
    png_destroy_read_struct(&png, &info, nullptr);
    std::fclose(f);
    return true;
}

}  // namespace zb::test
