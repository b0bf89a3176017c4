// A contact sheet of every picture of the pack as the show presents it (with the palette it is
// shown with, greetings over the melting background, the closing picture over a texture).
#pragma once
#include <filesystem>

#include "pack.h"

namespace zb::packgen {

// One melt pass of the greetings background (rows 1..198, columns 1..318, in place).
void MeltPass(Indexed& img);

// Throws on failure.
void WritePreview(const PackPictures& pics, const std::filesystem::path& png_file);
// The program's icon (PNG), size x size pixels: a 64x64 tile cut from one of the pack's
// pictures, resampled. Throws on failure and for a size outside kMinIconSize..kMaxIconSize.
constexpr int kMinIconSize = 1, kMaxIconSize = 1024;
void WriteIcon(const PackPictures& pics, const std::filesystem::path& png_file, int size = 64);

}  // namespace zb::packgen
