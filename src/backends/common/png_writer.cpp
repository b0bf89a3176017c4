#include "backends/common/png_writer.h"

#include <png.h>
#include <zlib.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

namespace zb {

namespace {

struct Sink {
    std::FILE* file;
    int error_number = 0;  // errno of the first write that failed
};

void WriteData(png_structp png, png_bytep data, png_size_t length) {
    auto* sink = static_cast<Sink*>(png_get_io_ptr(png));
    errno = 0;
    if (std::fwrite(data, 1, length, sink->file) != length) {
        sink->error_number = errno != 0 ? errno : EIO;
        png_error(png, "write error");
    }
}

void FlushData(png_structp png) {
    auto* sink = static_cast<Sink*>(png_get_io_ptr(png));
    errno = 0;
    if (std::fflush(sink->file) != 0) {
        sink->error_number = errno != 0 ? errno : EIO;
        png_error(png, "write error");
    }
}

// Encodes into the open `f`; false with sink.error_number set (0: libpng itself failed).
bool Encode(Sink& sink, int width, int height, int color_type, const png_color* palette,
            const std::vector<png_bytep>& rows, int aspect_x, int aspect_y) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!png || !info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_set_write_fn(png, &sink, WriteData, FlushData);
    png_set_compression_level(png, 3);
    png_set_compression_strategy(png, Z_RLE);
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
    return true;
}

// Writes one image straight to `file` (removed again when the write fails); `palette` is used
// for indexed (graphics) pictures, rows hold its bytes.
bool WritePngFile(const std::string& file, int width, int height, int color_type,
                  const png_color* palette, const std::vector<png_bytep>& rows,
                  std::string& error, int aspect_x = 0, int aspect_y = 0) {
    Sink sink{std::fopen(file.c_str(), "wb")};
    if (!sink.file) {
        error = std::strerror(errno);
        return false;
    }
    bool ok = Encode(sink, width, height, color_type, palette, rows, aspect_x, aspect_y);
    if (ok) {
        errno = 0;
        if (std::fflush(sink.file) != 0) {
            sink.error_number = errno != 0 ? errno : EIO;
            ok = false;
        }
    }
    errno = 0;
    if (std::fclose(sink.file) != 0 && ok) {
        sink.error_number = errno != 0 ? errno : EIO;
        ok = false;
    }
    if (!ok) {
        std::remove(file.c_str());
        error = sink.error_number != 0 ? std::strerror(sink.error_number) : "PNG encoder failed";
    }
    return ok;
}

// The image and the name it is written under, for a graphics or a text picture.
struct PictureImage {
    int width = 0, height = 0, color_type = 0;
    png_color palette[256] = {};
    std::vector<png_bytep> rows;
};

bool MakeImage(const Picture& pic, PictureImage& image, std::string& error) {
    if (!HasWholeImage(pic)) {
        error = "no picture to write";
        return false;
    }
    if (pic.kind != Picture::Kind::Graphics) {
        image.width = pic.width;
        image.height = pic.height;
        image.color_type = PNG_COLOR_TYPE_RGB;
        for (int y = 0; y < pic.height; ++y) {
            image.rows.push_back(
                const_cast<png_bytep>(pic.rgb.data() + size_t(y) * size_t(pic.width) * 3));
        }
        return true;
    }
    const std::array<uint8_t, 768> rgb = DacToRgb(pic.dac);
    for (int i = 0; i < 256; ++i) {
        image.palette[i].red = rgb[3 * i];
        image.palette[i].green = rgb[3 * i + 1];
        image.palette[i].blue = rgb[3 * i + 2];
    }
    image.width = 320;
    image.height = 200;
    image.color_type = PNG_COLOR_TYPE_PALETTE;
    for (int y = 0; y < 200; ++y) image.rows.push_back(const_cast<png_bytep>(&pic.pixels[y * 320]));
    return true;
}

// Writes under the temporary name, then renames into place.
bool WritePng(const std::string& path, int width, int height, int color_type,
              const png_color* palette, const std::vector<png_bytep>& rows, std::string& error,
              int aspect_x = 0, int aspect_y = 0) {
    const std::string temp = TemporaryPngName(path);
    if (!WritePngFile(temp, width, height, color_type, palette, rows, error, aspect_x, aspect_y)) {
        return false;
    }
    if (std::rename(temp.c_str(), path.c_str()) != 0) {
        error = std::strerror(errno);
        std::remove(temp.c_str());
        return false;
    }
    return true;
}

bool Reported(bool ok, const std::string& path, const std::string& error) {
    if (!ok) std::fprintf(stderr, "zembrola: cannot write %s: %s\n", path.c_str(), error.c_str());
    return ok;
}

}  // namespace

std::string PngVersion() {
    return png_get_libpng_ver(nullptr);
}

bool WriteRgbPng(const std::string& path, int width, int height, const uint8_t* rgb,
                 std::string& error, int aspect_x, int aspect_y) {
    std::vector<png_bytep> rows;
    for (int y = 0; y < height; ++y) {
        rows.push_back(const_cast<png_bytep>(rgb + size_t(y) * size_t(width) * 3));
    }
    return WritePng(path, width, height, PNG_COLOR_TYPE_RGB, nullptr, rows, error, aspect_x,
                    aspect_y);
}

bool WritePicturePng(const Picture& pic, const std::string& path, std::string& error) {
    PictureImage image;
    if (!MakeImage(pic, image, error)) return false;
    return WritePng(path, image.width, image.height, image.color_type,
                    image.color_type == PNG_COLOR_TYPE_PALETTE ? image.palette : nullptr,
                    image.rows, error);
}

bool WritePicturePngFile(const Picture& pic, const std::string& file, std::string& error) {
    PictureImage image;
    if (!MakeImage(pic, image, error)) return false;
    return WritePngFile(file, image.width, image.height, image.color_type,
                        image.color_type == PNG_COLOR_TYPE_PALETTE ? image.palette : nullptr,
                        image.rows, error);
}

std::string TemporaryPngName(const std::string& path) {
    return path + ".zembrola-tmp";
}

bool WritePicturePng(const Picture& pic, const std::string& path) {
    std::string error;
    return Reported(WritePicturePng(pic, path, error), path, error);
}

bool WriteRgbPng(const std::string& path, int width, int height, const uint8_t* rgb, int aspect_x,
                 int aspect_y) {
    std::string error;
    return Reported(WriteRgbPng(path, width, height, rgb, error, aspect_x, aspect_y), path, error);
}

}  // namespace zb
