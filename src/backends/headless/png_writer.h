// PNG files of composed pictures: indexed 320x200 with the DAC as palette for graphics, RGB for
// text screens.
#pragma once
#include <string>

#include "platform/picture.h"

namespace zb {

// Writes `pic` to `path`; false (with a message on stderr) when the file cannot be written.
bool WritePicturePng(const Picture& pic, const std::string& path);

}  // namespace zb
