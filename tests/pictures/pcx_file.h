// Builds PCX files in memory for the reader tests: a header with the fields the reader uses,
// a compressed body as given, the palette marker and a 768-byte palette.
#pragma once
#include <cstdint>
#include <vector>

namespace zb::test {

struct PcxFile {
    uint8_t manufacturer = 10;
    uint8_t version = 5;
    uint8_t bits_per_pixel = 8;
    uint8_t planes = 1;
    uint16_t xmin = 0, ymin = 0, xmax = 0, ymax = 0;
    uint16_t bytes_per_line = 0;
    std::vector<uint8_t> body;
    uint8_t marker = 12;
    std::vector<uint8_t> palette = std::vector<uint8_t>(768, 0);

    // A picture of `width` x `rows` pixels with BytesPerLine = width.
    static PcxFile Sized(uint16_t width, uint16_t rows) {
        PcxFile f;
        f.xmax = static_cast<uint16_t>(width - 1);
        f.ymax = static_cast<uint16_t>(rows - 1);
        f.bytes_per_line = width;
        return f;
    }

    std::vector<uint8_t> Bytes() const {
        std::vector<uint8_t> out(128, 0);
        // Sized once up front (GCC 12 at -O3 gives a false -Warray-bounds for growing a vector
        // that starts at a constant size).
        out.reserve(128 + body.size() + 1 + palette.size());
        auto put16 = [&](size_t at, uint16_t v) {
            out[at] = static_cast<uint8_t>(v);
            out[at + 1] = static_cast<uint8_t>(v >> 8);
        };
        out[0] = manufacturer;
        out[1] = version;
        out[2] = 1;
        out[3] = bits_per_pixel;
        put16(4, xmin);
        put16(6, ymin);
        put16(8, xmax);
        put16(10, ymax);
        out[65] = planes;
        put16(66, bytes_per_line);
        out.insert(out.end(), body.begin(), body.end());
        out.push_back(marker);
        out.insert(out.end(), palette.begin(), palette.end());
        return out;
    }
};

// Encodes one row as a PCX writer would: runs of up to 63, literal bytes below 192.
inline void AppendEncodedRow(std::vector<uint8_t>& out, const std::vector<uint8_t>& row) {
    for (size_t i = 0; i < row.size();) {
        size_t n = 1;
        while (i + n < row.size() && row[i + n] == row[i] && n < 63) ++n;
        if (n == 1 && row[i] < 0xC0) {
            out.push_back(row[i]);
        } else {
            out.push_back(static_cast<uint8_t>(0xC0 | n));
            out.push_back(row[i]);
        }
        i += n;
    }
}

}  // namespace zb::test
