/*
 * Encodes one composed picture through libpng: the header and row pointers depend on the picture's
 * kind, then both kinds share the same writing and cleanup steps.
 */
#include "backends/headless/png_writer.h"

#include <png.h>

#include <cstdio>
#include <vector>

namespace zb {

bool WritePicturePng(const Picture& pic, const std::string& path) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) {
        std::fprintf(stderr, "cannot write %s\n", path.c_str());
        return false;
    }
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    // With null error handlers, libpng answers a fatal error by jumping back here, where setjmp
    // then returns nonzero; later encoding failures therefore share this cleanup with failed
    // allocation.
    if (!png || !info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        std::fclose(f);
        std::fprintf(stderr, "cannot write %s\n", path.c_str());
        return false;
    }
    png_init_io(png, f);
    png_set_compression_level(png, 3);
    std::vector<png_bytep> rows;
    if (pic.kind == Picture::Kind::Graphics) {
        png_set_IHDR(png, info, 320, 200, 8, PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE,
                     PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
        png_color palette[256];
        for (int i = 0; i < 256; ++i) {
            // Three DAC bytes make a colour, so entry 5 reads dac[15] to dac[17], widened because
            // PNG palettes hold 8-bit components.
            palette[i].red = Dac6To8(pic.dac[3 * i]);
            palette[i].green = Dac6To8(pic.dac[3 * i + 1]);
            palette[i].blue = Dac6To8(pic.dac[3 * i + 2]);
        }
        png_set_PLTE(png, info, palette, 256);
        for (int y = 0; y < 200; ++y) rows.push_back(const_cast<png_bytep>(&pic.pixels[y * 320]));
    } else {
        png_set_IHDR(png, info, pic.width, pic.height, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                     PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
        for (int y = 0; y < pic.height; ++y) {
            // Rows point into the picture, which must stay unchanged until png_write_image
            // returns. The size_t cast keeps the offset product out of int arithmetic; at width
            // 720, row 2 starts at byte 4320.
            rows.push_back(const_cast<png_bytep>(&pic.rgb[size_t(y) * pic.width * 3]));
        }
    }
    png_write_info(png, info);
    png_write_image(png, rows.data());
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    std::fclose(f);
    return true;
}

}  // namespace zb
