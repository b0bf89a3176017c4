#include "support/png_read.h"

#include <cstdio>

namespace zb::test {

bool ReadPng(const std::string& path, PngFile& out) {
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
