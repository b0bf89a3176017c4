// Text rendered with FreeType into a coverage mask (DejaVu fonts, build-time only).
#pragma once
#include <string>
#include <string_view>

#include "image.h"

namespace zb::packgen {

struct TextStyle {
    std::string font = "DejaVuSans-Bold.ttf";  // file in the DejaVu font folder
    int pixel_size = 24;                       // em height in pixels
    int spacing = 0;                           // extra pixels between letters
    bool tight = false;                        // crop rows without ink as well
};

struct TextMask {
    Mask mask;         // coverage 0..1, tight horizontally, ascender..descender vertically
                       // (or tight, with TextStyle::tight)
    int baseline = 0;  // row of the baseline inside the mask
};

// Throws std::runtime_error when the font cannot be loaded.
TextMask RenderText(const TextStyle& style, std::string_view utf8);

// The largest pixel size (up to max_size) whose rendering fits into max_w x max_h.
int FitTextSize(TextStyle style, std::string_view utf8, int max_w, int max_h, int max_size);

}  // namespace zb::packgen
