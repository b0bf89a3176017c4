// PNG files of composed pictures: indexed 320x200 with the DAC as palette for graphics, RGB for
// text screens. Each file is written under a temporary name in the same folder
// (PATH.zembrola-tmp) and renamed when complete, so that PATH never holds part of an image.
#pragma once
#include <cstdint>
#include <string>

#include "platform/picture.h"

namespace zb {

// Writes `pic` to `path`; false with `error` (why, e.g. "No space left on device") when the file
// cannot be written or the picture holds no whole image.
bool WritePicturePng(const Picture& pic, const std::string& path, std::string& error);
// Writes `pic` straight to `file`, with no temporary name (a file that fails is removed): for a
// writer that renames the files into place itself.
bool WritePicturePngFile(const Picture& pic, const std::string& file, std::string& error);
// The temporary name a PNG is written under before it is renamed to `path`.
std::string TemporaryPngName(const std::string& path);
// Writes `width` x `height` RGB pixels (3 bytes each, rows one after another) to `path`. With
// `aspect_x` and `aspect_y` (both positive) the file carries a pHYs chunk saying that a pixel is
// aspect_x wide to aspect_y high.
bool WriteRgbPng(const std::string& path, int width, int height, const uint8_t* rgb,
                 std::string& error, int aspect_x = 0, int aspect_y = 0);
// The version of libpng the program runs with ("1.6.39").
std::string PngVersion();

// The same, with a message "zembrola: cannot write PATH: REASON" on stderr when they fail.
bool WritePicturePng(const Picture& pic, const std::string& path);
bool WriteRgbPng(const std::string& path, int width, int height, const uint8_t* rgb,
                 int aspect_x = 0, int aspect_y = 0);

}  // namespace zb
