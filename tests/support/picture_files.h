// PCX and BMP files built in memory for the reader and scene tests. Well-formed files come
// from the data-pack generator's own writers (Encoded); the fields of the builders then allow
// the deliberately odd or malformed files a test needs (a header that lies, a hand-made
// compressed body, another palette marker, any 8-bit palette bytes, a file that ends early).
#pragma once
#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace zb::test {

using Palette6 = std::array<uint8_t, 768>;  // 256 x (red, green, blue), 0..63

// The rows of a `width`-wide picture in the opposite order (top-first <-> a BMP's stored order).
std::vector<uint8_t> FlipRows(const std::vector<uint8_t>& pixels, int width);

// A palette of 6-bit components from a function of the component index 0..767.
Palette6 MakePalette6(const std::function<uint8_t(int)>& component);

struct PcxFile {
    uint8_t manufacturer = 10;
    uint8_t version = 5;
    uint8_t encoding = 1;
    uint8_t bits_per_pixel = 8;
    uint8_t planes = 1;
    uint16_t xmin = 0, ymin = 0, xmax = 0, ymax = 0;
    uint16_t bytes_per_line = 0;
    std::vector<uint8_t> body;  // the compressed pixel bytes, as stored
    uint8_t marker = 12;
    std::vector<uint8_t> palette = std::vector<uint8_t>(768, 0);  // 8-bit, as stored

    // `pixels` (width x rows, top row first) and `pal` as the generator's writer stores them:
    // every line run-length encoded by itself, the palette scaled to 8 bits.
    static PcxFile Encoded(int width, int rows, const std::vector<uint8_t>& pixels,
                           const Palette6& pal);
    // The header of a `width` x `rows` picture with BytesPerLine = width; no body yet.
    static PcxFile Sized(uint16_t width, uint16_t rows);

    std::vector<uint8_t> Bytes() const;

  private:
    std::array<uint8_t, 128> header_{};  // the header fields not named above
};

// BMP files as the show's readers take them: 54 header bytes they skip, the colour table at
// byte 54 (blue, green, red, 0 for each entry), the pixel bytes from byte 1078 in file order
// (bottom row first).
struct BmpFile {
    uint8_t header_fill = 0;      // bytes 2..53 (after "BM")
    std::vector<uint8_t> table;   // colour-table bytes as stored; zero-filled to 1024 bytes
    std::vector<uint8_t> pixels;  // pixel bytes as stored
    std::optional<size_t> size;   // the file ends after this many bytes

    std::vector<uint8_t> Bytes() const;

    // A well-formed 8-bit BMP of `pixels` (width x rows, top row first) and `pal`, written by
    // the generator's writer (rows padded to four bytes, the palette scaled to 8 bits).
    static std::vector<uint8_t> Encoded(int width, int rows, const std::vector<uint8_t>& pixels,
                                        const Palette6& pal);
    // Colour-table bytes of 256 entries with the 8-bit colours rgb(k).
    static std::vector<uint8_t> Table(const std::function<std::array<uint8_t, 3>(int)>& rgb);
};

}  // namespace zb::test
