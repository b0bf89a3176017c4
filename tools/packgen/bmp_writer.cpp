/*
 * Serialises an indexed picture and its 6-bit palette into a single byte vector. The vector gets
 * its final size, all zero, before anything is stored, so each field is written by absolute
 * position and whatever is skipped, such as the reserved header bytes, the fourth byte of each
 * colour entry and the row padding, stays zero.
 */
#include "bmp_writer.h"

namespace zb::packgen {
namespace {

void Put16(std::vector<uint8_t>& out, size_t at, uint32_t v) {
    out[at] = static_cast<uint8_t>(v & 0xFF);
    out[at + 1] = static_cast<uint8_t>((v >> 8) & 0xFF);
}
void Put32(std::vector<uint8_t>& out, size_t at, uint32_t v) {
    Put16(out, at, v & 0xFFFF);
    Put16(out, at + 2, v >> 16);
}

}  // namespace

std::vector<uint8_t> EncodeBmp(const Indexed& img, const Pal6& pal) {
    // Rounds the width up to a multiple of 4: 5 gives 8, 8 stays 8.
    const uint32_t stride = (static_cast<uint32_t>(img.w) + 3u) & ~3u;
    const uint32_t image_size = stride * static_cast<uint32_t>(img.h);
    const uint32_t offset = 14 + 40 + 1024;
    std::vector<uint8_t> out(offset + image_size, 0);
    out[0] = 'B';
    out[1] = 'M';
    Put32(out, 2, offset + image_size);
    Put32(out, 10, offset);
    Put32(out, 14, 40);
    Put32(out, 18, static_cast<uint32_t>(img.w));
    Put32(out, 22, static_cast<uint32_t>(img.h));  // positive: bottom-up
    Put16(out, 26, 1);                             // planes
    Put16(out, 28, 8);                             // bits per pixel
    Put32(out, 30, 0);                             // BI_RGB
    Put32(out, 34, image_size);
    Put32(out, 38, 2835);  // 72 dpi in pixels per metre
    Put32(out, 42, 2835);
    Put32(out, 46, 256);  // colours used
    Put32(out, 50, 0);    // all important
    for (int i = 0; i < 256; ++i) {
        out[54 + 4 * i] = To8Bit(pal[3 * i + 2]);
        out[54 + 4 * i + 1] = To8Bit(pal[3 * i + 1]);
        out[54 + 4 * i + 2] = To8Bit(pal[3 * i]);
    }
    for (int row = 0; row < img.h; ++row) {
        // File row 0 takes picture row h - 1, because at() counts from the top.
        const int y = img.h - 1 - row;
        for (int x = 0; x < img.w; ++x) out[offset + row * stride + x] = img.at(x, y);
    }
    return out;
}

}  // namespace zb::packgen
