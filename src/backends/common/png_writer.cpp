#include "backends/common/png_writer.h"

#include <png.h>

#include <array>
#include <cstdio>
#include <vector>

namespace zb {

namespace {

// Writes one image; `palette` is used for indexed (graphics) pictures, rows hold its bytes.
bool WritePng(const std::string& path, int width, int height, int color_type,
              const png_color* palette, const std::vector<png_bytep>& rows, int aspect_x = 0,
              int aspect_y = 0) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) {
        std::fprintf(stderr, "zembrola: cannot write %s\n", path.c_str());
        return false;
    }
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!png || !info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        std::fclose(f);
        std::fprintf(stderr, "zembrola: cannot write %s\n", path.c_str());
        return false;
    }
    png_init_io(png, f);
    png_set_compression_level(png, 3);
    png_set_IHDR(png, info, png_uint_32(width), png_uint_32(height), 8, color_type,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    if (palette) png_set_PLTE(png, info, palette, 256);
    if (aspect_x > 0 && aspect_y > 0) {
        // Pixels per unit: a pixel's width is 1/x_res, so x_res : y_res = aspect_y : aspect_x.
        png_set_pHYs(png, info, png_uint_32(aspect_y), png_uint_32(aspect_x),
                     PNG_RESOLUTION_UNKNOWN);
    }
    png_write_info(png, info);
    png_write_image(png, const_cast<png_bytepp>(rows.data()));
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    if (std::fclose(f) != 0) {
        std::fprintf(stderr, "zembrola: cannot write %s\n", path.c_str());
        return false;
    }
    return true;
}

}  // namespace

bool WriteRgbPng(const std::string& path, int width, int height, const uint8_t* rgb, int aspect_x,
                 int aspect_y) {
    std::vector<png_bytep> rows;
    for (int y = 0; y < height; ++y) {
        rows.push_back(const_cast<png_bytep>(rgb + size_t(y) * size_t(width) * 3));
    }
    return WritePng(path, width, height, PNG_COLOR_TYPE_RGB, nullptr, rows, aspect_x, aspect_y);
}

bool WritePicturePng(const Picture& pic, const std::string& path) {
    if (!HasWholeImage(pic)) {
        std::fprintf(stderr, "zembrola: no picture to write to %s\n", path.c_str());
        return false;
    }
    if (pic.kind != Picture::Kind::Graphics) {
        return WriteRgbPng(path, pic.width, pic.height, pic.rgb.data());
    }
    const std::array<uint8_t, 768> rgb = DacToRgb(pic.dac);
    png_color palette[256];
    for (int i = 0; i < 256; ++i) {
        palette[i].red = rgb[3 * i];
        palette[i].green = rgb[3 * i + 1];
        palette[i].blue = rgb[3 * i + 2];
    }
    std::vector<png_bytep> rows;
    for (int y = 0; y < 200; ++y) rows.push_back(const_cast<png_bytep>(&pic.pixels[y * 320]));
    return WritePng(path, 320, 200, PNG_COLOR_TYPE_PALETTE, palette, rows);
}

}  // namespace zb
