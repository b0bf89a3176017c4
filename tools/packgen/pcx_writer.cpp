/*
 * Builds the file front to back in one growing buffer: a zeroed header patched in place, the runs
 * of each row, then the palette widened to 8 bits.
 */
#include "pcx_writer.h"

namespace zb::packgen {
namespace {

// Low byte first; out must already reach at + 1.
void Put16(std::vector<uint8_t>& out, size_t at, int v) {
    out[at] = static_cast<uint8_t>(v & 0xFF);
    out[at + 1] = static_cast<uint8_t>((v >> 8) & 0xFF);
}

}  // namespace

std::vector<uint8_t> EncodePcx(const Indexed& img, const Pal6& pal) {
    std::vector<uint8_t> out(128, 0);
    out[0] = 10;  // manufacturer
    out[1] = 5;   // version 3.0 with a 256-colour palette
    out[2] = 1;   // run-length encoding
    out[3] = 8;   // bits per pixel
    Put16(out, 4, 0);
    Put16(out, 6, 0);
    Put16(out, 8, img.w - 1);
    Put16(out, 10, img.h - 1);
    Put16(out, 12, 72);  // resolution in dots per inch
    Put16(out, 14, 72);
    out[65] = 1;  // planes
    Put16(out, 66, img.w);
    Put16(out, 68, 1);  // palette type: colour
    for (int y = 0; y < img.h; ++y) {
        int x = 0;
        while (x < img.w) {
            const uint8_t v = img.at(x, y);
            int run = 1;
            while (x + run < img.w && run < 63 && img.at(x + run, y) == v) ++run;
            // A count byte has its top two bits set and the length in the low six, hence the limit
            // of 63. Five pixels of 7 become C5 07; a lone 200 would read as a count, so it
            // becomes C1 C8.
            if (run > 1 || v >= 0xC0) {
                out.push_back(static_cast<uint8_t>(0xC0 | run));
            }
            out.push_back(v);
            x += run;
        }
    }
    out.push_back(12);
    for (uint8_t c : pal) out.push_back(To8Bit(c));
    return out;
}

}  // namespace zb::packgen
