#include "display/palette.h"

#include "display/frame.h"
#include "platform/io.h"

namespace zb {

void SetPalette(const Palette& pal) {
    PortOut(0x3C8, 0);
    for (uint8_t v : pal) PortOut(0x3C9, v);
}

void GetPalette(Palette& pal) {
    PortOut(0x3C7, 0);
    for (uint8_t& v : pal) v = PortIn(0x3C9);
}

void SetColor(uint8_t index, uint8_t red, uint8_t green, uint8_t blue) {
    PortOut(0x3C8, index);
    PortOut(0x3C9, red);
    PortOut(0x3C9, green);
    PortOut(0x3C9, blue);
}

void GetColor(uint8_t index, uint8_t& red, uint8_t& green, uint8_t& blue) {
    PortOut(0x3C7, index);
    red = PortIn(0x3C9);
    green = PortIn(0x3C9);
    blue = PortIn(0x3C9);
}

void FadeOut() {
    Palette working, saved;
    GetPalette(working);
    saved = working;
    for (int level = 63;; --level) {
        for (int k = 0; k < 768; ++k) working[k] = static_cast<uint8_t>(saved[k] * level / 64);
        WaitRetrace();
        SetPalette(working);
        if (level == 0) return;
    }
}

void FadeToWhite() {
    Palette inverse, start, working;
    GetPalette(inverse);
    start = working = inverse;
    for (uint8_t& v : inverse) v = static_cast<uint8_t>(63 - v);
    for (int level = 1;; ++level) {
        for (int k = 0; k < 768; ++k) {
            working[k] = static_cast<uint8_t>(inverse[k] * level / 64 + start[k]);
        }
        WaitRetrace();
        SetPalette(working);
        if (level == 64) return;
    }
}

bool BrightenStep() {
    bool all_white = true;
    for (int index = 0; index < 256; ++index) {
        uint8_t c[3];
        GetColor(static_cast<uint8_t>(index), c[0], c[1], c[2]);
        for (uint8_t& v : c) {
            if (v < 63) {
                ++v;
                all_white = false;
            }
        }
        SetColor(static_cast<uint8_t>(index), c[0], c[1], c[2]);
    }
    return all_white;
}

}  // namespace zb
