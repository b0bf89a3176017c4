// Reading back the generated pack in the tests: the files by path, and independent readers of
// the PCX and BMP layouts.
#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "pack.h"

namespace zb::test {

// The generated pack, made once per test binary.
const std::map<std::string, std::vector<uint8_t>>& PackByPath();
const packgen::PackPictures& Pictures();

inline int Le16(const std::vector<uint8_t>& f, size_t at) {
    return f[at] | (f[at + 1] << 8);
}
inline uint32_t Le32(const std::vector<uint8_t>& f, size_t at) {
    return static_cast<uint32_t>(Le16(f, at)) | (static_cast<uint32_t>(Le16(f, at + 2)) << 16);
}

struct Decoded {
    int w = 0, h = 0;
    std::vector<uint8_t> px;          // top row first
    std::array<uint8_t, 768> pal8{};  // file palette, 8-bit
    bool lines_separate = true;       // PCX: no run crosses a line end
};

// Decodes a 256-colour PCX (version 5, one plane) line by line; false when malformed.
bool DecodePcx(const std::vector<uint8_t>& f, Decoded& out);
// Reads an 8-bit BMP with the given stored row length: colour table and bottom-up rows.
bool DecodeBmp(const std::vector<uint8_t>& f, Decoded& out);

}  // namespace zb::test
