#include "pictures/pcx_rle.h"

#include <algorithm>
#include <cstring>

namespace zb {

PcxRleEnd DecodePcxRle(std::span<const uint8_t> data, uint16_t rows, uint16_t width, Seg dest) {
    constexpr uint32_t kPitch = 320;
    const size_t size = data.size();
    size_t in = 0;
    uint32_t out = 0;  // never wraps: at most 200 rows of 320 + 63 bytes
    for (uint16_t row = 0; row < rows; ++row) {
        uint32_t count = 0;
        do {
            if (out >= kFrameBytes) return PcxRleEnd::Complete;  // clipped at the frame end
            if (in >= size) return PcxRleEnd::Short;
            const uint8_t code = data[in++];
            uint8_t value = code;
            uint32_t n = 1;
            if (code >= 0xC0) {
                if (in >= size) return PcxRleEnd::Short;
                n = code & 0x3F;
                value = data[in++];
            }
            // A run is written whole, even past the row end; only the frame end stops it.
            std::memset(dest + out, value, std::min<uint32_t>(n, kFrameBytes - out));
            out += n;
            count += n;
        } while (count < width);
        out += kPitch - width;
    }
    return PcxRleEnd::Complete;
}

}  // namespace zb
