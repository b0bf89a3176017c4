#include "support/picture_files.h"

#include <algorithm>

#include "bmp_writer.h"
#include "image.h"
#include "pcx_writer.h"

namespace zb::test {
namespace {

packgen::Indexed Image(int width, int rows, const std::vector<uint8_t>& pixels) {
    packgen::Indexed img(width, rows);
    std::copy_n(pixels.begin(), std::min(pixels.size(), img.px.size()), img.px.begin());
    return img;
}

uint16_t Get16(const std::array<uint8_t, 128>& h, size_t at) {
    return static_cast<uint16_t>(h[at] | h[at + 1] << 8);
}
void Put16(std::vector<uint8_t>& out, size_t at, uint16_t v) {
    out[at] = static_cast<uint8_t>(v);
    out[at + 1] = static_cast<uint8_t>(v >> 8);
}

}  // namespace

std::vector<uint8_t> FlipRows(const std::vector<uint8_t>& pixels, int width) {
    std::vector<uint8_t> out(pixels.size());
    const size_t w = static_cast<size_t>(width), rows = pixels.size() / w;
    for (size_t r = 0; r < rows; ++r) {
        std::copy_n(pixels.begin() + static_cast<long>(r * w), w,
                    out.begin() + static_cast<long>((rows - 1 - r) * w));
    }
    return out;
}

Palette6 MakePalette6(const std::function<uint8_t(int)>& component) {
    Palette6 p{};
    for (int i = 0; i < 768; ++i) p[i] = static_cast<uint8_t>(component(i) & 63);
    return p;
}

PcxFile PcxFile::Encoded(int width, int rows, const std::vector<uint8_t>& pixels,
                         const Palette6& pal) {
    const std::vector<uint8_t> bytes = packgen::EncodePcx(Image(width, rows, pixels), pal);
    PcxFile f;
    std::copy_n(bytes.begin(), 128, f.header_.begin());
    f.manufacturer = f.header_[0];
    f.version = f.header_[1];
    f.encoding = f.header_[2];
    f.bits_per_pixel = f.header_[3];
    f.xmin = Get16(f.header_, 4);
    f.ymin = Get16(f.header_, 6);
    f.xmax = Get16(f.header_, 8);
    f.ymax = Get16(f.header_, 10);
    f.planes = f.header_[65];
    f.bytes_per_line = Get16(f.header_, 66);
    f.body.assign(bytes.begin() + 128, bytes.end() - 769);
    f.marker = bytes[bytes.size() - 769];
    f.palette.assign(bytes.end() - 768, bytes.end());
    return f;
}

PcxFile PcxFile::Sized(uint16_t width, uint16_t rows) {
    PcxFile f;
    f.xmax = static_cast<uint16_t>(width - 1);
    f.ymax = static_cast<uint16_t>(rows - 1);
    f.bytes_per_line = width;
    return f;
}

std::vector<uint8_t> PcxFile::Bytes() const {
    std::vector<uint8_t> out(header_.begin(), header_.end());
    out[0] = manufacturer;
    out[1] = version;
    out[2] = encoding;
    out[3] = bits_per_pixel;
    Put16(out, 4, xmin);
    Put16(out, 6, ymin);
    Put16(out, 8, xmax);
    Put16(out, 10, ymax);
    out[65] = planes;
    Put16(out, 66, bytes_per_line);
    out.insert(out.end(), body.begin(), body.end());
    out.push_back(marker);
    out.insert(out.end(), palette.begin(), palette.end());
    return out;
}

std::vector<uint8_t> BmpFile::Bytes() const {
    std::vector<uint8_t> f(54, header_fill);
    // Sized once up front: GCC 12 at -O3 gives a false -Warray-bounds for growing a vector that
    // starts at a constant size.
    f.reserve(std::max<size_t>(54 + table.size(), 1078) + pixels.size());
    f[0] = 'B';
    f[1] = 'M';
    f.insert(f.end(), table.begin(), table.end());
    f.resize(std::max<size_t>(f.size(), 1078), 0);
    f.insert(f.end(), pixels.begin(), pixels.end());
    if (size) f.resize(*size);
    return f;
}

std::vector<uint8_t> BmpFile::Encoded(int width, int rows, const std::vector<uint8_t>& pixels,
                                      const Palette6& pal) {
    return packgen::EncodeBmp(Image(width, rows, pixels), pal);
}

std::vector<uint8_t> BmpFile::Table(const std::function<std::array<uint8_t, 3>(int)>& rgb) {
    std::vector<uint8_t> t;
    for (int k = 0; k < 256; ++k) {
        const auto c = rgb(k);
        t.insert(t.end(), {c[2], c[1], c[0], 0});
    }
    return t;
}

}  // namespace zb::test
